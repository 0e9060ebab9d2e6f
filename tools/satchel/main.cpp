// The satchel command-line tool.
//
//   satchel pack SOURCE -o OUT.exe [options]
//   satchel inspect | verify | list | extract | cat ... (see cmd_common.h)
//
// SOURCE is a directory (laid out as ISO 9660 + Joliet) or an .iso/.udf
// image. The output is a copy of the stub with its options set and the
// container of SOURCE behind it.
#include <string>
#include <vector>

#include "base/format.h"
#include "base/str.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "tools/satchel/cmd_common.h"
#include "tools/satchel/pack.h"
#include "tools/satchel/satchel_main.h"

namespace {

// Printed for help and after a missing or unknown command.
const char kCommands[] =
    "usage: satchel COMMAND ARGUMENTS (satchel COMMAND --help tells more)\n"
    "\n"
    "  pack SOURCE -o OUT.exe [options]   make a self-running executable\n"
    "  inspect FILE                       describe a container's files and headers\n"
    "  verify FILE                        check every block; exit 1 on damage\n"
    "  list FILE [PATH]                   list the stored volume's files\n"
    "  extract FILE DIR                   extract the stored volume\n"
    "  cat FILE PATH | cat --media FILE   one file's bytes, or the raw media\n"
    "FILE is a packed executable, a bare container or a part set's first file;\n"
    "--password TEXT opens an encrypted one.\n";

const char kUsage[] =
    "usage: satchel pack SOURCE -o OUT.exe [options]\n"
    "\n"
    "SOURCE is a directory or an .iso/.udf image.\n"
    "\n"
    "Stub options (each sets the OPTION resource of the same name):\n"
    "  --use-stderr BOOL  --require-administrator BOOL  --verify-media BOOL\n"
    "  --mount-payload BOOL  --extract-payload BOOL  --run-exe LIST\n"
    "  --splash-title TEXT  --splash-time MS\n"
    "Attached files:  --splash IMAGE  --support CONTAINER\n"
    "  --preset strix     extract only; run arm\\, x64\\ or plain strix-setup.exe\n"
    "  --stub FILE        the stub to copy (default: satchel-stub.exe beside this tool)\n"
    "Container:\n"
    "  --block-size N     bytes per block, 2048 to 4M (default 4M; K and M suffixes)\n"
    "  --compression lzma|deflate|none   (default lzma)\n"
    "  --hash sha256|crc32|none          (default sha256)\n"
    "  --password TEXT    encrypt the container\n"
    "  --split-size N     bytes per part file (default: one part)\n"
    "  --threads N        compressing threads (default: one per processor)\n";

// Hands pack's usage text to the global usage_error; the :: picks it over this namespace's own.
int usage_error(const char* what, const char* arg) { return ::usage_error(kUsage, what, arg); }

// A size: decimal digits with an optional K, M or G suffix.
bool parse_size(const std::string& text, uint64_t* out) {
  uint64_t v = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Keeps v * 10 + 9 within 64 bits, so a digit string too long to fit fails instead of
    // wrapping.
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + uint64_t(text[i] - '0');
  }
  // At least one digit is needed, so "K" alone is rejected.
  if (i == 0) return false;
  const std::string suffix = text.substr(i);
  // Any other suffix, such as "4MB", gives -1 and the size is rejected.
  const int shift = suffix.empty() ? 0 : suffix == "K" || suffix == "k" ? 10 : suffix == "M" || suffix == "m" ? 20
                                         : suffix == "G" || suffix == "g"                                   ? 30
                                                                                                            : -1;
  // Rejects values whose top bits the shift would lose; "4M" gives 4 << 20 = 4,194,304.
  if (shift < 0 || (shift && v > (UINT64_MAX >> shift))) return false;
  *out = v << shift;
  return true;
}

// Exact, case-sensitive match of text against names; values holds the result for the same index.
bool parse_method(const std::string& text, const char* const names[], const uint8_t values[], size_t count,
                  uint8_t* out) {
  for (size_t i = 0; i < count; ++i)
    if (text == names[i]) {
      *out = values[i];
      return true;
    }
  return false;
}

// Looks for the stub beside the running executable; when that path is unknown the bare name is
// used, and a path with no separator gives an empty directory prefix.
std::string default_stub() {
  kv_mp_c mp;
  const char* self = mp_own_executable_path(&mp);
  if (!self) return "satchel-stub.exe";
  std::string dir(self);
  const size_t slash = dir.find_last_of("\\/");
  return dir.substr(0, slash == std::string::npos ? 0 : slash + 1) + "satchel-stub.exe";
}

// Reads the flags of `pack`; 0 when the job is complete, else an exit code.
int parse_pack(int argc, char** argv, pack_job_t* job) {
  static const char* const kCompression[] = {"lzma", "deflate", "none"};
  static const uint8_t kCompressionValue[] = {ciso::compress_lzma, ciso::compress_deflate, ciso::compress_none};
  static const char* const kHash[] = {"sha256", "crc32", "none"};
  static const uint8_t kHashValue[] = {ciso::hash_sha256, ciso::hash_crc32, ciso::hash_none};
  // Set before parsing so that --block-size can override it.
  job->container.block_size = 4u << 20;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Any word not starting with "--" other than "-o" is taken as the source; a second one is an
    // error.
    if (arg.rfind("--", 0) != 0 && arg != "-o") {
      if (!job->source.empty()) return usage_error("more than one source: ", argv[i]);
      job->source = arg;
      continue;
    }
    // Every option takes a value, which is consumed here.
    if (i + 1 >= argc) return usage_error("missing value after ", argv[i]);
    const std::string value = argv[++i];
    bool known = true;
    uint64_t n = 0;
    if (arg == "-o" || arg == "--output") {
      job->output = value;
    } else if (arg == "--stub") {
      job->stub = value;
    } else if (arg == "--preset") {
      known = apply_preset(&job->resources, value);
    } else if (arg == "--password") {
      job->password = value;
    } else if (arg == "--block-size" && parse_size(value, &n) && n <= UINT32_MAX) {
      job->container.block_size = uint32_t(n);
    } else if (arg == "--split-size" && parse_size(value, &n)) {
      job->container.part_size = n;
    } else if (arg == "--threads" && parse_size(value, &n) && n <= 1024) {
      job->container.threads = unsigned(n);
    } else if (arg == "--compression") {
      known = parse_method(value, kCompression, kCompressionValue, 3, &job->container.compression);
    } else if (arg == "--hash") {
      known = parse_method(value, kHash, kHashValue, 3, &job->container.hash);
    } else {
      known = false;
      // Otherwise the flag is looked up in the stub option table, then in the attached-file table;
      // the first match wins.
      for (size_t k = 0; k < kOptionFlagCount && !known; ++k)
        if (arg == kOptionFlags[k].flag) known = true, set_pack_option(&job->resources, kOptionFlags[k].resource, value);
      for (size_t k = 0; k < kFileFlagCount && !known; ++k)
        if (arg == kFileFlags[k].flag) known = true, job->file_paths.emplace_back(kFileFlags[k].resource, value);
    }
    if (!known) return usage_error("unknown option or bad value: ", (arg + " " + value).c_str());
  }
  if (job->source.empty()) return usage_error("no source given", "");
  if (job->output.empty()) return usage_error("no output given (-o OUT.exe)", "");
  if (job->stub.empty()) job->stub = default_stub();
  return 0;
}

// "--help" anywhere among the arguments, even where a value is expected, prints the usage and
// exits with 0.
int pack(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (str_cmp(argv[i], "--help") == 0) {
      write_std(std_stream::output, kUsage, sizeof kUsage - 1);
      return 0;
    }
  pack_job_t job;
  if (int code = parse_pack(argc, argv, &job)) return code;
  pack_result_t result;
  if (uint32_t e = run_pack(job, &result)) {
    // failed_step names the step that failed; "packing" covers errors that set none.
    say("satchel: error %d %s\n", int(e), result.failed_step ? result.failed_step : "packing");
    return 1;
  }
  say("satchel: packed %I64u bytes of media from %s into %s (%u part%s)\n", result.media_size, job.source.c_str(),
      job.output.c_str(), result.parts, result.parts == 1 ? "" : "s");
  return 0;
}

}  // namespace

// The word after the program name picks the command, which gets only the arguments after that
// word; a missing or unknown command prints the command list and exits with 2.
int satchel_main(int argc, char** argv) {
  static const struct {
    const char* name;
    int (*run)(int argc, char** argv);
  } kCommandTable[] = {{"pack", pack},         {"inspect", cmd_inspect}, {"verify", cmd_verify},
                       {"list", cmd_list},     {"extract", cmd_extract}, {"cat", cmd_cat}};
  for (const auto& command : kCommandTable)
    if (argc >= 2 && str_cmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  if (argc >= 2 && (str_cmp(argv[1], "help") == 0 || str_cmp(argv[1], "--help") == 0)) {
    write_std(std_stream::output, kCommands, sizeof kCommands - 1);
    return 0;
  }
  say("satchel: unknown command: %s\n\n%s", argc >= 2 ? argv[1] : "(none)", kCommands);
  return 2;
}
