// Pipe names: everything is taken relative to the pipe directory.
#include "base/errors.h"
#include "base/str.h"
#include "platform/path.h"
#include "platform/pipe_sys.h"

uint32_t pipe_full_name(malloc_i* mp, const char* name, char** out) {
  *out = nullptr;
  if (str_is_empty(name)) return werr::invalid_parameter;
  path_context_t ctx;
  ctx.current_dir = "\\\\.\\pipe";
  return path_make_absolute(mp, &ctx, nullptr, name, out);
}
