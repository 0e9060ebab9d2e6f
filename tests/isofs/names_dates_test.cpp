// Name and date rules of ISO 9660 volumes: version suffixes, escape
// sequences, identifier decoding and the two date forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/datetime.h"
#include "isofs/iso_names.h"
#include "isofs/iso_time.h"

using namespace IsoFs;

namespace {

TEST(IsoNames, StripsOnlyPlainVersionSuffixes) {
  struct Case {
    const char* name;
    const char* kept;
  };
  const Case cases[] = {
      {"README.TXT;1", "README.TXT"}, {"FILE.;1", "FILE"},   {"A;0", "A;0"},     {"A;99999", "A;99999"},
      {"A;32767", "A"},               {"A;32768", "A;32768"}, {"A;", "A;"},      {"A;1x", "A;1x"},
      {".;1", "."},                   {"X;1;2", "X;1"},       {"NOSUFFIX", "NOSUFFIX"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(c.name, strip_version(c.name, std::strlen(c.name))), c.kept) << c.name;
}

TEST(IsoNames, ChoosesEncodingByEscapeSequence) {
  struct Case {
    const char* escapes;
    uint8_t encoding;
  };
  for (const Case& c : {Case{"%/@", 2}, Case{"%/C", 2}, Case{"%/E", 2}, Case{"%/G", 3}, Case{"%/I", 3},
                        Case{"%/F", 0}, Case{"%/E ", 0}}) {
    uint8_t field[32] = {};
    std::memcpy(field, c.escapes, std::strlen(c.escapes));
    EXPECT_EQ(encoding_from_escapes(field), c.encoding) << c.escapes;
  }
}

TEST(IsoNames, DecodesIdentifiers) {
  char out[kMaxNameBytes + 1];
  // UCS-2 with a surrogate pair and an odd last byte, which is dropped.
  const uint8_t ucs2[] = {0x00, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0xE9, 0x41};
  decode_identifier(NameEncoding::ucs2, ucs2, sizeof ucs2, out);
  EXPECT_STREQ(out, "a\xF0\x9F\x98\x80\xC3\xA9");
  // The active code page (Windows-1252 on these systems): 0x80 is the euro sign.
  const uint8_t ansi[] = {'A', 0x80};
  decode_identifier(NameEncoding::ansi, ansi, sizeof ansi, out);
  EXPECT_STREQ(out, "A\xE2\x82\xAC");
  // Long names are cut to whole characters within the limit.
  std::string wide;
  for (int i = 0; i < 120; ++i) wide += std::string("\x4E\x00", 2);  // U+4E00, three UTF-8 bytes each
  EXPECT_EQ(decode_identifier(NameEncoding::ucs2, reinterpret_cast<const uint8_t*>(wide.data()), 240, out), 360u);
  const std::string utf8(600, 'x');
  EXPECT_EQ(decode_identifier(NameEncoding::utf8, reinterpret_cast<const uint8_t*>(utf8.data()), 600, out),
            kMaxNameBytes);
}

TEST(IsoDates, ConvertsBothFormsWithTheirZones) {
  const int64_t base = int64_t(units_from_unix_seconds(1614834367));  // 2021-03-04 05:06:07 UTC
  struct Case {
    const char* date;  // 17 bytes, or 7 bytes when short
    size_t size;
    int64_t ticks;
  };
  const Case cases[] = {
      {"2021030405060700\x00", 17, base},
      {"2021030410360712\x16", 17, base + 120 * 10000},  // UTC+5:30, hundredths 12
      {"2021030401060700\xF0", 17, base},                // UTC-4
      {"0000000000000000\x00", 17, 0},
      {"2021023005060700\x00", 17, 0},  // 30 February
      {"2021030424000000\x00", 17, 0},  // hour 24
      {"20210304O5060700\x00", 17, 0},  // a letter for a digit
      {"\x79\x03\x04\x05\x06\x07\x00", 7, base},
      {"\x79\x03\x04\x09\x06\x07\x10", 7, base},  // UTC+4
      {"\x00\x00\x00\x00\x00\x00\x00", 7, 0},
      {"\x00\x00\x00\x00\x00\x00\x10", 7, 0},  // no offset applied to an unknown date
  };
  for (const Case& c : cases) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(c.date);
    EXPECT_EQ(c.size == 17 ? ticks_from_date17(d) : ticks_from_date7(d), c.ticks) << c.date;
  }
}

TEST(IsoDates, WritesWhatItReads) {
  const int64_t ticks = int64_t(units_from_unix_seconds(1614834367)) + 4500000;  // .45 s
  uint8_t d17[17], d7[7];
  date17_from_ticks(ticks, d17);
  date7_from_ticks(ticks, d7);
  EXPECT_EQ(ticks_from_date17(d17), ticks);
  EXPECT_EQ(ticks_from_date7(d7), ticks - 4500000);
  date17_from_ticks(0, d17);
  date7_from_ticks(0, d7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d17), 17), std::string("0000000000000000\0", 17));
  EXPECT_EQ(ticks_from_date7(d7), 0);
}

}  // namespace
