/*
 * Opens a container in up to four steps (identify, open, optional verify, load). On any failure it
 * releases what it has made so far and reports the failing step with its error.
 */
#include "stub/file_set.h"

#include "base/errors.h"
#include "container/platform_files.h"
#include "container/verify.h"
#include "isofs/ciso_media.h"

namespace {
// Records which step failed and passes the error through, so each failure path is a single return.
uint32_t fail(file_set_step step, uint32_t e, file_set_step* failed) {
  *failed = step;
  return e;
}
}  // namespace

uint32_t open_file_set(const file_set_source_t& s, ZrlesVolume** medium, file_set_step* failed) {
  *medium = nullptr;
  CisoReader* reader = nullptr;
  uint32_t e = s.path ? ciso_identify_file(s.path, &reader) : ciso_identify_memory(s.data, s.size, &reader);
  if (e) return fail(file_set_step::identify, e, failed);
  ZrlesMedia* source = ciso_media_create(reader);  // takes the reader over
  // When creation fails the reader still belongs to this function, so it is released here.
  if (!source) {
    reader->release();
    return fail(file_set_step::open, werr::out_of_memory, failed);
  }
  if ((e = source->open(nullptr))) {
    source->release();
    return fail(file_set_step::open, e, failed);
  }
  // The verification window arrives with the user interface; until then the
  // pass runs without one.
  if (s.verify && (e = verify_media(reader, ciso_hidden_verify_view()))) {
    source->release();
    return fail(file_set_step::verify, e, failed);
  }
  // Only the failure path releases source here.
  if ((e = load_file_set(medium, &source))) {
    source->release();
    return fail(file_set_step::load, e, failed);
  }
  return werr::ok;
}
