/*
 * Holds what the satchel commands share: printf-style messages to standard error (say) and
 * standard output (tell), and reporters that print a problem and return exit code 1 or 2.
 * parse_cmd_args walks argv once. It passes each flag to take_flag, collects every other argument
 * as a word, and then checks the word count against the command's shape.
 */
#include "tools/satchel/cmd_common.h"

#include <cstdarg>

#include "base/format.h"
#include "base/str.h"
#include "platform/process_info.h"

namespace {

void vwrite(std_stream stream, const char* format, va_list args) {
  kv_mp_c mp;
  // When formatting yields no text, nothing is written.
  const char* text = mp_vfmt_narrow(&mp, format, args);
  if (text) write_std(stream, text, str_len(text));
}

}  // namespace

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwrite(std_stream::error, format, args);
  va_end(args);
}

void tell(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwrite(std_stream::output, format, args);
  va_end(args);
}

int fail_with(uint32_t error, const char* step) {
  say("satchel: error %u while %s\n", error, step);
  return 1;
}

int usage_error(const char* usage, const char* what, const char* arg) {
  say("satchel: %s%s\n\n%s", what, arg, usage);
  return 2;
}

namespace {

// Takes one flag at argv[*i]; false once *exit_code is set.
bool take_flag(int argc, char** argv, int* i, const cmd_shape_t& shape, cmd_args_t* out, int* exit_code) {
  const std::string arg = argv[*i];
  // --help prints the usage to standard output and stops parsing with exit code 0.
  if (arg == "--help" || arg == "-h") {
    write_std(std_stream::output, shape.usage, str_len(shape.usage));
    *exit_code = 0;
    return false;
  }
  // --media counts as an option only for commands whose shape takes it. Otherwise it falls through
  // to the unknown-option error.
  if (arg == "--media" && shape.takes_media) {
    out->media = true;
  } else if (arg == "--password" && *i + 1 < argc && *argv[*i + 1]) {
    out->password = argv[++*i];
  } else {
    *exit_code = usage_error(shape.usage, "unknown option or missing value: ", argv[*i]);
    return false;
  }
  return true;
}

}  // namespace

bool parse_cmd_args(int argc, char** argv, const cmd_shape_t& shape, cmd_args_t* out, int* exit_code) {
  bool flags_end = false;  // after "--" every argument is a word
  for (int i = 0; i < argc; ++i) {
    // The first "--" is dropped. Every later argument, even one starting with '-', becomes a word.
    if (!flags_end && str_cmp(argv[i], "--") == 0) {
      flags_end = true;
    } else if (!flags_end && argv[i][0] == '-' && argv[i][1]) {
      if (!take_flag(argc, argv, &i, shape, out, exit_code)) return false;
    } else {
      out->words.emplace_back(argv[i]);
    }
  }
  // The count is checked only after all arguments are read. For example, three words against a
  // maximum of 2 give "too many arguments" and exit code 2.
  const char* problem = out->words.size() < shape.min_words   ? "missing arguments"
                        : out->words.size() > shape.max_words ? "too many arguments"
                                                              : nullptr;
  if (problem) *exit_code = usage_error(shape.usage, problem, "");
  return !problem;
}
