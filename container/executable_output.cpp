/*
 * Wraps an inner output and frames part 0 around an executable image; other parts pass straight
 * through. For an image with a certificate table, part 0 is held in memory until the next part or
 * finish, because the frame is built from its length.
 */
#include "container/executable_output.h"

#include "base/errors.h"
#include "container/carrier.h"
#include "container/pe_frame.h"

uint32_t CisoExecutableOutput::begin_part(uint32_t index) {
  if (const uint32_t err = flush_part0()) return err;
  if (index != 0) return inner_->begin_part(index);
  ciso_pe_layout_t pe;
  if (!ciso_pe_layout(static_cast<const uint8_t*>(image_), len_, &pe)) return werr::bad_format;
  // The frame depends on the payload length, which is not yet known here.
  if (pe.cert_start && pe.cert_size) {
    holding_ = true;
    return werr::ok;
  }
  ciso_pe_frame_t frame;
  if (const uint32_t err = ciso_pe_frame(image_, len_, 0, &frame)) return err;
  if (const uint32_t err = inner_->begin_part(0)) return err;
  return inner_->write(frame.head, frame.head_len);
}

uint32_t CisoExecutableOutput::write(const void* data, size_t len) {
  if (!holding_) return inner_->write(data, len);
  return held_.append(data, len) ? werr::ok : werr::out_of_memory;
}

// Held bytes go to the inner output as the frame head, then the held data, then the frame tail.
uint32_t CisoExecutableOutput::flush_part0() {
  if (!holding_) return werr::ok;
  holding_ = false;
  ciso_pe_frame_t frame;
  uint32_t err = ciso_pe_frame(image_, len_, held_.size, &frame);
  if (!err) err = inner_->begin_part(0);
  if (!err) err = inner_->write(frame.head, frame.head_len);
  if (!err) err = inner_->write(held_.data, held_.size);
  if (!err) err = inner_->write(frame.tail, frame.tail_len);
  return err;
}

uint32_t CisoExecutableOutput::finish() {
  if (const uint32_t err = flush_part0()) return err;
  return inner_->finish();
}
