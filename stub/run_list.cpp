/*
 * Builds the launch array from the stub's own arguments, then tries each ';'-separated entry of
 * run_exe in turn, resolving a relative entry under the program directory. The first launcher that
 * starts is handed to the caller. Each attempt releases the previous launcher first, so at most
 * one is held at any time.
 */
#include "stub/run_list.h"

#include "base/errors.h"
#include "base/str.h"
#include "platform/cmdline_quote.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "stub/trace.h"

namespace {

// The program of one entry: an absolute entry as it stands, a relative one
// under the program directory.
const char* resolve_entry(malloc_i* mp, const char* program_dir, const char* entry) {
  parsed_path_t parsed;
  // An entry that fails to parse is treated as relative.
  if (path_parse(entry, &parsed) == werr::ok && parsed.absolute) return entry;
  return path_join(mp, program_dir, entry);
}

uint32_t start_entry(run_t* run, const char* program_dir, process_launcher_i** launcher) {
  if (*launcher) (*launcher)->release();
  *launcher = nullptr;
  if (uint32_t e = create_process_launcher(launcher)) return e;
  process_launcher_i* l = *launcher;
  l->set_working_directory(program_dir);
  l->set_std_input(std_handle(std_stream::input));
  l->set_std_output(std_handle(std_stream::output));
  l->set_std_error(std_handle(std_stream::error));
  // The splash socket name is passed on only when a splash time is set.
  if (run->options.splash_time != 0) l->set_environment_variable("DIRIRO_SPLASH_SOCK", run->splash_socket);
  return l->start(run->launch);
}

}  // namespace

uint32_t start_run_list(run_t* run, const char* program_dir, process_launcher_i** started,
                        const char** command_line) {
  malloc_i* mp = &run->mp;
  // Slots 1 to argc-1 take the stub's arguments, slot argc ends the array, and slot 0 waits for
  // the entry.
  for (int i = 1; i < run->argc; ++i) run->launch[i] = run->argv[i];
  run->launch[run->argc] = nullptr;
  run->launch[0] = nullptr;
  process_launcher_i* launcher = nullptr;
  // Returned when no entry is tried; for example, run_exe ";;" has only empty segments.
  uint32_t last = werr::file_not_found;
  const char* list = run->options.run_exe;
  while (*list) {
    const char* end = str_find_char(list, ';');
    const size_t len = end ? size_t(end - list) : str_len(list);
    // Empty segments between separators are skipped.
    if (len) {
      const char* entry = mp_dup(mp, list, len);
      run->launch[0] = entry ? const_cast<char*>(resolve_entry(mp, program_dir, entry)) : nullptr;
      // A failed copy counts as out_of_memory, and the next entry is still tried.
      last = run->launch[0] ? start_entry(run, program_dir, &launcher) : werr::out_of_memory;
      if (last == werr::ok) {
        *started = launcher;
        return werr::ok;
      }
    }
    // Steps past the segment and its separator; for example, "a.exe;b.exe" advances 6 characters
    // to "b.exe".
    list += len + (end ? 1 : 0);
  }
  if (launcher) launcher->release();
  trace().format("error %d running \"%s\"\n", int(last), run->launch[0] ? run->launch[0] : "");
  *command_line = run->launch[0] ? mp_quote_command_line(mp, run->launch) : "";
  if (!*command_line) *command_line = "";
  return last;
}
