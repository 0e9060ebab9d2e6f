// `satchel verify FILE`: opens the container and reads and checks every
// block. Any damage ends with its error number and exit code 1.
#include "container/verify.h"
#include "tools/satchel/cmd_common.h"
#include "tools/satchel/open_payload.h"
#include "tools/satchel/progress.h"

namespace {

const char kUsage[] =
    "usage: satchel verify [--password TEXT] FILE\n"
    "\n"
    "Checks every part, table and block of the container in FILE (a packed\n"
    "executable, a bare container or the first file of a part set).\n"
    "Exits with 1 and the error number on any damage.\n";

}  // namespace

int cmd_verify(int argc, char** argv) {
  cmd_args_t args;
  int code = 0;
  if (!parse_cmd_args(argc, argv, {kUsage, 1, 1, false}, &args, &code)) return code;
  Payload payload;
  if (uint32_t e = payload.open(args.words[0].c_str(), args.password.c_str()))
    return fail_with(e, "opening the container");
  ProgressVerifyView view("verifying");
  if (uint32_t e = verify_media(payload.reader(), &view)) return fail_with(e, "verifying the media");
  tell("%s: %I64u bytes of media verified\n", args.words[0].c_str(), payload.reader()->media_size());
  return 0;
}
