// DER: the reader walks one level at a time with bounds checks on every
// length; the writer measures the tree first and writes it in one pass.
#include "crypto/der.h"

#include <cstring>

// The header is the tag byte, then a length byte that is the length itself below 0x80, or 0x8N
// followed by N big-endian length bytes with N from 1 to 4. E.g. 30 82 01 0A gives a header of 4
// and a length of 266. On failure p_ and n_ are unchanged because they move only at the end.
bool der_cursor::read(uint8_t tag, der_cursor* content) {
  if (n_ < 2 || p_[0] != tag) return false;
  size_t len = p_[1], header = 2;
  if (len & 0x80) {
    const size_t bytes = len & 0x7F;
    if (bytes == 0 || bytes > 4 || n_ < 2 + bytes) return false;
    len = 0;
    for (size_t i = 0; i < bytes; ++i) len = len << 8 | p_[2 + i];
    header += bytes;
  }
  // Compared as len > n_ - header, not header + len > n_, so a huge length cannot wrap around; the
  // checks above already guarantee n_ >= header.
  if (len > n_ - header) return false;
  *content = der_cursor(p_ + header, len);
  p_ += header + len, n_ -= header + len;
  return true;
}

bool der_cursor::read_integer(mp_int* out) {
  der_cursor saved = *this, c;
  // Empty content, a set top bit in the first byte (a negative value) and a value mp_from_be
  // rejects all restore the cursor and fail.
  if (!read(der_tag::integer, &c) || c.n_ == 0 || (c.p_[0] & 0x80) || !mp_from_be(out, c.p_, c.n_)) {
    *this = saved;
    return false;
  }
  return true;
}

bool der_cursor::read_bit_string(der_cursor* content) {
  der_cursor saved = *this, c;
  // The first content byte counts the unused bits in the last byte; only 0 is accepted, so the
  // bytes that follow are whole.
  if (!read(der_tag::bit_string, &c) || c.n_ == 0 || c.p_[0] != 0) {
    *this = saved;
    return false;
  }
  *content = der_cursor(c.p_ + 1, c.n_ - 1);
  return true;
}

bool der_cursor::read_oid(char* out, size_t cap) {
  der_cursor saved = *this, c;
  size_t used = 0;
  // Appends one arc as decimal, with a dot before every arc but the first, and keeps out
  // NUL-terminated; it fails when the digits, the dot and the terminator would not fit in cap.
  auto put_arc = [&](uint64_t arc) {
    char digits[24];
    int nd = 0;
    do digits[nd++] = char('0' + arc % 10);
    while (arc /= 10);
    if (used + (used ? 1 : 0) + nd + 1 > cap) return false;
    if (used) out[used++] = '.';
    while (nd) out[used++] = digits[--nd];
    out[used] = 0;
    return true;
  };
  bool ok = read(der_tag::oid, &c) && c.n_ > 0;
  uint64_t arc = 0;
  bool first = true;
  // Each arc is base 128, seven bits per byte, with the top bit set on every byte but its last; a
  // continuation byte at the very end of the content fails.
  for (size_t i = 0; ok && i < c.n_; ++i) {
    if (arc >> 57) ok = false;  // the shift would lose bits: an arc beyond 64 bits
    arc = arc << 7 | (c.p_[i] & 0x7F);
    if (c.p_[i] & 0x80) {
      ok = ok && i + 1 < c.n_;
      continue;
    }
    // The first encoded arc packs two: 40*a + b for a of 0 or 1, and 80 + b for a = 2. E.g. 0x2A =
    // 42 gives 1.2, and 0x88 0x37 = 1079 gives 2.999.
    if (first) {
      const uint64_t top = arc < 80 ? arc / 40 : 2;
      ok = ok && put_arc(top) && put_arc(arc - 40 * top);
      first = false;
    } else {
      ok = ok && put_arc(arc);
    }
    arc = 0;
  }
  if (!ok) *this = saved;
  return ok;
}

der_value der_seq(std::initializer_list<der_value> children) {
  der_value v;
  v.tag = der_tag::sequence;
  v.children = children.begin();
  v.count = children.size();
  return v;
}

der_value der_int(const mp_int& n) {
  der_value v;
  v.tag = der_tag::integer;
  // Only the address is kept, so n must outlive the encoding.
  v.number = &n;
  return v;
}

der_value der_int(uint64_t n) {
  der_value v;
  v.tag = der_tag::integer;
  v.small = n;
  return v;
}

der_value der_octets(const void* bytes, size_t len) {
  der_value v;
  v.tag = der_tag::octet_string;
  v.bytes = bytes;
  v.len = len;
  return v;
}

der_value der_null() {
  der_value v;
  v.tag = der_tag::null;
  return v;
}

der_value der_oid(const char* dotted) {
  der_value v;
  v.tag = der_tag::oid;
  // The text is not checked here; an invalid OID makes der_encode return 0.
  v.bytes = dotted;
  v.len = dotted ? std::strlen(dotted) : 0;
  return v;
}

der_value der_utc_time(int year, int month, int day, int hour, int minute, int second) {
  der_value v;
  v.tag = der_tag::utc_time;
  const int fields[6] = {year % 100, month, day, hour, minute, second};
  for (int i = 0; i < 6; ++i) {
    // Each field keeps its last two decimal digits and a negative field becomes 00; e.g. 123 gives
    // 23 and 7 gives 07.
    const int f = fields[i] < 0 ? 0 : fields[i] % 100;
    v.time[2 * i] = char('0' + f / 10);
    v.time[2 * i + 1] = char('0' + f % 10);
  }
  v.time[12] = 'Z';
  v.len = 13;
  return v;
}

namespace {

// A writer that counts everything and stores what fits.
struct sink_t {
  uint8_t* out;
  size_t cap, len = 0;
  // With out null, or once len reaches cap, bytes are counted but not stored, so len is always the
  // full encoded size.
  void put(uint8_t b) {
    if (out && len < cap) out[len] = b;
    ++len;
  }
  void put(const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) put(static_cast<const uint8_t*>(p)[i]);
  }
};

// Parses the dotted OID into arcs; false when it is not "a.b[.c...]" with
// a <= 2 and b < 40 below arc 2.
bool oid_arcs(const der_value& v, uint64_t* arcs, size_t* count, size_t max) {
  auto* s = static_cast<const char*>(v.bytes);
  size_t n = 0;
  // Each arc must start with a digit and end at a dot or at the end of the text. An empty text, a
  // leading, doubled or trailing dot, or more than max arcs fails.
  for (size_t i = 0; i < v.len;) {
    if (n == max || s[i] < '0' || s[i] > '9') return false;
    uint64_t arc = 0;
    for (; i < v.len && s[i] >= '0' && s[i] <= '9'; ++i) {
      const uint64_t digit = uint64_t(s[i] - '0');
      // arc * 10 + digit exceeds UINT64_MAX exactly when arc > (UINT64_MAX - digit) / 10.
      if (arc > (UINT64_MAX - digit) / 10) return false;
      arc = arc * 10 + digit;
    }
    arcs[n++] = arc;
    if (i < v.len && (s[i] != '.' || ++i == v.len)) return false;
  }
  *count = n;
  // The bound on arcs[1] keeps arcs[0] * 40 + arcs[1], at most 80 + arcs[1], from wrapping in
  // put_content.
  return n >= 2 && arcs[0] <= 2 && (arcs[0] == 2 || arcs[1] < 40) && arcs[1] <= UINT64_MAX - 80;
}

void put_base128(sink_t& s, uint64_t arc) {
  // Skips zero groups in steps of seven from bit 63 (63, 56, ..., 7, 0), then writes each group
  // high first with the continuation bit. E.g. 1079 becomes 0x88 0x37, and 0 becomes a single
  // 0x00.
  int shift = 63;
  while (shift > 0 && !(arc >> shift)) shift -= 7;
  for (; shift > 0; shift -= 7) s.put(uint8_t(0x80 | (arc >> shift & 0x7F)));
  s.put(uint8_t(arc & 0x7F));
}

bool put_content(sink_t& s, const der_value& v);

void put_length(sink_t& s, size_t len) {
  // The short form is used below 128; otherwise 0x80 | byte count is followed by the length
  // big-endian, e.g. 300 gives 82 01 2C.
  if (len < 0x80) return s.put(uint8_t(len));
  int bytes = 0;
  for (size_t l = len; l; l >>= 8) ++bytes;
  s.put(uint8_t(0x80 | bytes));
  while (bytes--) s.put(uint8_t(len >> (8 * bytes)));
}

bool put_element(sink_t& s, const der_value& v) {
  // Content is produced twice, first into a null sink to learn its length for the header, then for
  // real. An invalid OID anywhere inside fails before anything is written at this level.
  sink_t measure{nullptr, 0};
  if (!put_content(measure, v)) return false;
  s.put(v.tag);
  put_length(s, measure.len);
  return put_content(s, v);
}

bool put_content(sink_t& s, const der_value& v) {
  switch (v.tag) {
    case der_tag::sequence:
      for (size_t i = 0; i < v.count; ++i)
        if (!put_element(s, v.children[i])) return false;
      return true;
    case der_tag::integer: {
      uint8_t small[8];
      const uint8_t* p = small;
      size_t n = 8;
      // big holds the largest mp_int as bytes. A number takes its minimal byte count, and a small
      // value drops its leading zero bytes.
      uint8_t big[kMpCapacity * 8];
      if (v.number) {
        n = mp_bytes(*v.number);
        mp_to_be(*v.number, big, n);
        p = big;
      } else {
        for (int i = 0; i < 8; ++i) small[i] = uint8_t(v.small >> (56 - 8 * i));
        while (n && !*p) ++p, --n;
      }
      // E.g. 0 is written as 00 and 128 as 00 80, so that it reads back as non-negative.
      if (n == 0 || (p[0] & 0x80)) s.put(uint8_t(0));  // zero, or a leading sign byte
      s.put(p, n);
      return true;
    }
    case der_tag::oid: {
      uint64_t arcs[64];
      size_t count;
      if (!oid_arcs(v, arcs, &count, 64)) return false;
      // The first two arcs combine into one value; e.g. 1.2.840 writes 42, then 86 48.
      put_base128(s, arcs[0] * 40 + arcs[1]);
      for (size_t i = 2; i < count; ++i) put_base128(s, arcs[i]);
      return true;
    }
    case der_tag::utc_time:
      s.put(v.time, v.len);
      return true;
    default:  // OCTET STRING, NULL
      s.put(v.bytes, v.len);
      return true;
  }
}

}  // namespace

// Every encoded element takes at least two bytes, so 0 can only mean failure.
size_t der_encode(const der_value& v, uint8_t* out, size_t cap) {
  sink_t s{out, cap};
  return put_element(s, v) ? s.len : 0;
}
