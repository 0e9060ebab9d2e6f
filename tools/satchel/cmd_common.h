// What the inspecting commands share: their arguments, their messages and
// their entry points. Each command returns the tool's exit code: 0 done, 1 a
// failure (its error number printed), 2 bad arguments.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct cmd_args_t {
  std::vector<std::string> words;  // FILE and what follows it
  std::string password;            // empty: none given
  bool media = false;              // --media
};

// What a command accepts: its usage text, how many words, whether --media.
struct cmd_shape_t {
  const char* usage;
  size_t min_words, max_words;
  bool takes_media;
};

// Parses a command's arguments (those after its name). True with *out
// filled when the command should run; false with *exit_code set once the
// usage (--help: 0) or an argument error (2) has been printed.
bool parse_cmd_args(int argc, char** argv, const cmd_shape_t& shape, cmd_args_t* out, int* exit_code);

// Messages: to standard error and to standard output.
void say(const char* format, ...);
void tell(const char* format, ...);
// Prints "satchel: error N while STEP" and returns exit code 1.
int fail_with(uint32_t error, const char* step);
// Prints the problem and the usage; returns exit code 2.
int usage_error(const char* usage, const char* what, const char* arg);

int cmd_inspect(int argc, char** argv);
int cmd_verify(int argc, char** argv);
int cmd_list(int argc, char** argv);
int cmd_extract(int argc, char** argv);
int cmd_cat(int argc, char** argv);
