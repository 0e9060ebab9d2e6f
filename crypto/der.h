// DER reading and writing for the structures the RSA keys and signatures
// use: INTEGER, BIT STRING, OCTET STRING, NULL, OBJECT IDENTIFIER, UTCTime,
// BOOLEAN and SEQUENCE.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "crypto/bignum.h"

namespace der_tag {
constexpr uint8_t boolean = 1, integer = 2, bit_string = 3, octet_string = 4, null = 5, oid = 6,
                  utc_time = 23, sequence = 48;
}

// A forward-only reader over the elements of one DER level. Every read
// checks the tag and that the length stays inside the level; a failed read
// leaves the cursor where it was. Only single-byte tags and definite lengths
// of at most four length bytes are read.
class der_cursor {
 public:
  der_cursor() = default;
  der_cursor(const void* data, size_t len) : p_(static_cast<const uint8_t*>(data)), n_(len) {}

  bool empty() const { return n_ == 0; }
  // The next element must carry `tag`; its content becomes *content.
  bool read(uint8_t tag, der_cursor* content);
  // Content as bytes.
  const uint8_t* data() const { return p_; }
  size_t size() const { return n_; }

  // A non-negative INTEGER as a number.
  bool read_integer(mp_int* out);
  // A BIT STRING without unused bits; its bytes follow the count byte.
  bool read_bit_string(der_cursor* content);
  // An OBJECT IDENTIFIER as dotted text (at most cap bytes with terminator).
  bool read_oid(char* out, size_t cap);

 private:
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
};

// A value to encode. Build and encode in one expression: a sequence refers
// to its children's temporary array.
struct der_value {
  uint8_t tag = 0;
  const void* bytes = nullptr;  // OCTET STRING content or OID dotted text
  size_t len = 0;
  const mp_int* number = nullptr;  // INTEGER (when null: `small`)
  uint64_t small = 0;
  const der_value* children = nullptr;
  size_t count = 0;
  char time[14] = {};  // UTCTime text
};

der_value der_seq(std::initializer_list<der_value> children);
der_value der_int(const mp_int& v);
der_value der_int(uint64_t v);
der_value der_octets(const void* bytes, size_t len);
der_value der_null();
der_value der_oid(const char* dotted);
// Written as YYMMDDhhmmssZ with the year modulo 100.
der_value der_utc_time(int year, int month, int day, int hour, int minute, int second);

// Encodes v into out when it fits in cap bytes and returns the encoded
// length (also when it does not fit, so a null buffer measures). Returns 0
// for an OID that is not valid dotted text.
size_t der_encode(const der_value& v, uint8_t* out, size_t cap);
