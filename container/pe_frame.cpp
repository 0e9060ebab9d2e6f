#include "container/pe_frame.h"

#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "container/carrier.h"
#include "container/format.h"
#include "container/le.h"

ciso_pe_frame_t::~ciso_pe_frame_t() {
  free(head);
  free(tail);
}

uint32_t ciso_pe_frame(const void* image, size_t len, uint64_t part_size, ciso_pe_frame_t* out) {
  auto* p = static_cast<const uint8_t*>(image);
  ciso_pe_layout_t pe;
  // The headers, with the directory entry to update, must come before the
  // section data that the head keeps.
  if (!ciso_pe_layout(p, len, &pe) || pe.section_end > len || pe.cert_dir_field + 8 > pe.section_end)
    return werr::bad_format;
  const bool has_table = pe.cert_start && pe.cert_size;
  if (has_table && (pe.cert_start > len || pe.cert_size > len - pe.cert_start)) return werr::bad_format;
  const uint64_t head_len = ciso::roundup32(pe.section_end);
  const uint64_t table_at = head_len + part_size;  // a multiple of 32, so of 8
  if (has_table && table_at + pe.cert_size > 0xFFFFFFFEu) return werr::invalid_parameter;
  out->head = static_cast<uint8_t*>(calloc(1, size_t(head_len)));
  out->tail = has_table ? static_cast<uint8_t*>(malloc(size_t(pe.cert_size))) : nullptr;
  if (!out->head || (has_table && !out->tail)) return werr::out_of_memory;
  memcpy(out->head, p, size_t(pe.section_end));
  out->head_len = size_t(head_len);
  if (has_table) {
    memcpy(out->tail, p + pe.cert_start, size_t(pe.cert_size));
    out->tail_len = size_t(pe.cert_size);
    ciso_le::put32(out->head + pe.cert_dir_field, uint32_t(table_at));
  } else {
    ciso_le::put64(out->head + pe.cert_dir_field, 0);  // a stale entry would point into the part
  }
  return werr::ok;
}
