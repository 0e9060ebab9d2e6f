// `satchel extract FILE DIR`: the volume's tree into DIR. The tree is
// written under a temporary name beside DIR and renamed once complete, so a
// failed or interrupted extraction (Ctrl+C ends it early) leaves nothing
// that looks like a result.
#include <cstdarg>
#include <string>

#include "base/errors.h"
#include "base/format.h"
#include "base/signals.h"
#include "isofs/extract.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "tools/satchel/cmd_common.h"
#include "tools/satchel/open_payload.h"

namespace {

const char kUsage[] =
    "usage: satchel extract [--password TEXT] FILE DIR\n"
    "\n"
    "Extracts the volume stored in FILE into DIR, which must not exist or be\n"
    "an empty directory. Nothing is left in DIR when the extraction fails.\n";

// The extraction's own trace lines go to standard error.
class error_report_c final : public kv_report_i {
 public:
  void write(const char* text) override { say("%s", text); }
  void format(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    kv_mp_c mp;
    const char* text = mp_vfmt_narrow(&mp, format, args);
    va_end(args);
    if (text) say("%s", text);
  }
};

// 0 when target is absent (*exists false) or an empty directory.
uint32_t check_target(const char* target, bool* exists) {
  bool is_directory = false;
  *exists = file_exists(target, &is_directory) == werr::ok;
  if (!*exists) return werr::ok;
  if (!is_directory) return werr::already_exists;
  dir_list_t* list;
  if (uint32_t e = dir_open(target, nullptr, &list)) return e;
  dir_entry_t entry;
  const uint32_t e = dir_next(list, &entry);
  dir_close(list);
  return e == werr::no_more_files ? werr::ok : e ? e : werr::dir_not_empty;
}

// Extracts into temp, then gives it target's name.
int extract_into(Payload* payload, const std::string& target, bool target_exists) {
  const std::string temp = target + ".satchel-partial";
  delete_tree(temp.c_str());  // what an interrupted run left
  error_report_c report;
  pin_i* interrupt = process_pin(pin_index::terminate);
  uint32_t e = extract_volume(interrupt, &report, nullptr, payload->volume(), temp.c_str());
  if (e && interrupt->is_fired()) e = werr::cancelled;
  const char* step = "extracting the volume";
  if (!e && target_exists && (e = delete_entry(target.c_str()))) step = "replacing the empty directory";
  if (!e && (e = rename_entry(temp.c_str(), target.c_str()))) step = "renaming the finished directory";
  if (!e) return 0;
  delete_tree(temp.c_str());
  return fail_with(e, step);
}

}  // namespace

int cmd_extract(int argc, char** argv) {
  cmd_args_t args;
  int code = 0;
  if (!parse_cmd_args(argc, argv, {kUsage, 2, 2, false}, &args, &code)) return code;
  std::string target = args.words[1];
  while (target.size() > 1 && (target.back() == '/' || target.back() == '\\')) target.pop_back();
  bool target_exists = false;
  if (uint32_t e = check_target(target.c_str(), &target_exists)) return fail_with(e, "checking the target");
  install_termination_signals();  // without them Ctrl+C ends the tool at once, leaving the temporary tree
  ProgressBar bar("extracting");
  Payload payload;
  if (uint32_t e = payload.open(args.words[0].c_str(), args.password.c_str()))
    return fail_with(e, "opening the container");
  if (uint32_t e = payload.load(&bar)) return fail_with(e, "loading the volume");
  return extract_into(&payload, target, target_exists);
}
