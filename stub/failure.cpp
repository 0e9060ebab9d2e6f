/*
 * Builds the caption and text of the warning box for each run failure as wide strings in the
 * caller's pool. The context supplies the narrow paths and the command line that the texts quote
 * through %hs.
 */
#include "stub/failure.h"

#include "base/format.h"
#include "base/str.h"

failure_box_t mp_failure_box(malloc_i* mp, run_failure failure, const failure_context_t& c) {
  switch (failure) {
    // The administrator box takes the stub's own path as its caption instead of a fixed title.
    case run_failure::administrator:
      return {mp_narrow_to_wide(mp, c.own_path),
              mp_fmt_wide(mp, u"This program must be run by an administrator.\n")};
    case run_failure::media_corrupt:
      return {mp_fmt_wide(mp, u"File Set is Corrupt or Incomplete"),
              mp_fmt_wide(mp,
                          u"The file set \"%hs\" is incomplete, corrupt, or missing additional "
                          u"part files.\n",
                          c.container)};
    case run_failure::extension_required:
      return {mp_fmt_wide(mp, u"ZRL System Extension is required"),
              mp_fmt_wide(mp, u"This program requires the Tarvik Ostrel ZRL system extension.\n%hs",
                          kExtensionPage)};
    case run_failure::mount_failed:
      return {mp_fmt_wide(mp, u"File Set Mounting Failed"),
              mp_fmt_wide(mp, u"Unable to mount contents of \"%hs\".\n", c.container)};
    // Only this text names two paths, the container and the work directory.
    case run_failure::extraction_failed:
      return {mp_fmt_wide(mp, u"File Set Extraction Failed"),
              mp_fmt_wide(mp,
                          u"Unable to extract contents of \"%hs\" to \"%hs\".\nCheck permissions "
                          u"and available free space.\n",
                          c.container, c.work_dir)};
    case run_failure::execution_failed:
      // The command line is passed as an argument, not as the format, so a percent sign in it
      // prints as it stands.
      return {mp_fmt_wide(mp, u"Execution Failed"), mp_fmt_wide(mp, u"%hs", c.command_line)};
  }
  // Reached only for a value outside the enumeration; fail then shows no box but still sets exit
  // code 99.
  return {nullptr, nullptr};
}
