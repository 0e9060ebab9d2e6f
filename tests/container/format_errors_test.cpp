// Every format rule on a crafted case: one field changed (and the header CRC
// made right again, so the rule itself is reached) gives the rule's error.
#include <gtest/gtest.h>

#include <functional>

#include "container/format.h"
#include "fixture.h"

using namespace fixture;

namespace {

// A small single-part container: 3 LZMA blocks of 2048, no hashing, so
// geometry fields can change without a digest to repair.
bytes small_container(uint8_t hash = ciso::hash_none, uint8_t compression = ciso::compress_lzma) {
  return write_container(settings(2048, compression, hash), make_media(5000), {{100, bytes(40, 'p')}})[0];
}

struct header_case {
  const char* name;
  std::function<void(uint8_t* mh)> change;
  uint32_t open_error;
};

const header_case kMediaHeaderCases[] = {
    {"block_size_2016", [](uint8_t* mh) { ciso_le::put32(mh + 72, 2016); }, werr::bad_format},
    {"block_size_4m_plus_32", [](uint8_t* mh) { ciso_le::put32(mh + 72, (4u << 20) + 32); }, werr::bad_format},
    {"block_size_1024", [](uint8_t* mh) { ciso_le::put32(mh + 72, 1024); }, werr::bad_format},
    {"last_block_0", [](uint8_t* mh) { ciso_le::put32(mh + 76, 0); }, werr::bad_format},
    {"last_block_over_block", [](uint8_t* mh) { ciso_le::put32(mh + 76, 2049); }, werr::bad_format},
    {"no_blocks", [](uint8_t* mh) { ciso_le::put64(mh + 64, 0); }, werr::bad_format},
    {"all_ones_blocks", [](uint8_t* mh) { ciso_le::put64(mh + 64, ~uint64_t(0)); }, werr::unknown_revision},
    {"huge_block_count", [](uint8_t* mh) { ciso_le::put64(mh + 64, uint64_t(1) << 40); }, werr::bad_format},
    {"extension_not_32", [](uint8_t* mh) { ciso_le::put32(mh + 80, 48); }, werr::bad_format},
    {"extension_larger_than_stream", [](uint8_t* mh) { ciso_le::put32(mh + 80, 1u << 20); }, werr::bad_format},
    {"hash_method_3", [](uint8_t* mh) { mh[32] = 3; }, werr::unknown_revision},
    {"encryption_method_2", [](uint8_t* mh) { mh[33] = 2; }, werr::unknown_revision},
    {"compression_method_2", [](uint8_t* mh) { mh[84] = 2; }, werr::unknown_revision},
    {"lzma_properties_225", [](uint8_t* mh) { mh[85] = 225; }, werr::bad_format},
    {"more_blocks_than_indexed", [](uint8_t* mh) { ciso_le::put64(mh + 64, 20); }, werr::bad_format},
    {"media_size_overflows", [](uint8_t* mh) { ciso_le::put64(mh + 64, uint64_t(1) << 62); }, werr::unknown_revision},
    {"encrypted_without_key_record", [](uint8_t* mh) { mh[33] = 1; }, werr::access_denied},
    {"version_0_is_no_media_header", [](uint8_t* mh) { mh[8] = 0; }, werr::handle_eof},
    {"other_set_is_no_media_header", [](uint8_t* mh) { mh[16] ^= 1; }, werr::handle_eof},
};

class MediaHeaderRule : public testing::TestWithParam<header_case> {};

TEST_P(MediaHeaderRule, GivesItsError) {
  bytes c = small_container();
  GetParam().change(media_header(c));
  reseal_media_header(c);
  reader_ref r;
  EXPECT_EQ(open_memory(c, &r), GetParam().open_error);
}

INSTANTIATE_TEST_SUITE_P(Format, MediaHeaderRule, testing::ValuesIn(kMediaHeaderCases),
                         [](const testing::TestParamInfo<header_case>& p) { return std::string(p.param.name); });

const header_case kPartHeaderCases[] = {
    {"magic", [](uint8_t* ph) { ph[0] = 'C'; }, werr::bad_format},
    {"version_0", [](uint8_t* ph) { ph[8] = 0; }, werr::unknown_revision},
    {"revision_2", [](uint8_t* ph) { ph[9] = 2; }, werr::unknown_revision},
    {"type_name", [](uint8_t* ph) { ph[13] = 'x'; }, werr::unknown_revision},
    {"type_name_padding", [](uint8_t* ph) { ph[15] = 'x'; }, werr::unknown_revision},
    {"bare_part_index_1", [](uint8_t* ph) { ph[56] = 1; }, werr::handle_eof},
    {"stream_offset_not_0", [](uint8_t* ph) { ph[48] = 32; }, werr::bad_format},
    {"type_name_upper_case", [](uint8_t* ph) { memcpy(ph + 11, "IsO", 3); }, werr::ok},
};

class PartHeaderRule : public testing::TestWithParam<header_case> {};

TEST_P(PartHeaderRule, GivesItsError) {
  bytes c = small_container();
  GetParam().change(c.data());
  reseal_part_header(c.data());
  MemoryFiles files;
  files.add("c", c);
  reader_ref r;
  EXPECT_EQ(open_files(&files, "c", &r), GetParam().open_error);
}

INSTANTIATE_TEST_SUITE_P(Format, PartHeaderRule, testing::ValuesIn(kPartHeaderCases),
                         [](const testing::TestParamInfo<header_case>& p) { return std::string(p.param.name); });

TEST(FormatRules, ChecksumsAndDigests) {
  bytes c = small_container(ciso::hash_crc32);
  {
    bytes bad = c;
    bad[5] ^= 1;  // part header CRC
    reader_ref r;
    EXPECT_EQ(open_memory(bad, &r), werr::bad_format);
  }
  {
    bytes bad = c;
    media_header(bad)[5] ^= 1;  // media header CRC: no header is found
    reader_ref r;
    EXPECT_EQ(open_memory(bad, &r), werr::handle_eof);
  }
  {
    bytes bad = c;
    media_header(bad)[128] ^= 1;  // the header digest itself
    reseal_media_header(bad);
    reader_ref r;
    EXPECT_EQ(open_memory(bad, &r), werr::bad_format);
  }
  {
    bytes bad = c;
    bad[bad.size() - 192 - 40] ^= 1;  // a patch byte in the extension area
    reader_ref r;
    EXPECT_EQ(open_memory(bad, &r), werr::bad_format);
  }
}

TEST(FormatRules, SizeIndexEntries) {
  // Without a digest the index is taken as it is, so its own rules apply.
  const bytes c = small_container();
  const size_t index_at = c.size() - 192 - 64 - 32;  // I = 32 bytes before the 64-byte extension area
  for (uint32_t size : {33u, 2048u + 32}) {
    bytes bad = c;
    ciso_le::put32(bad.data() + index_at, size);
    reader_ref r;
    EXPECT_EQ(open_memory(bad, &r), werr::bad_format) << size;
  }
}

TEST(FormatRules, ExtensionRecordsStayInsideTheArea) {
  bytes c = small_container();
  const size_t ext_at = c.size() - 192 - 64;
  bytes bad = c;
  ciso_le::put32(bad.data() + ext_at + 4, 49);  // data would run past the 64-byte area
  reader_ref r;
  EXPECT_EQ(open_memory(bad, &r), werr::bad_format);
  bytes unknown = c;
  memcpy(unknown.data() + ext_at, "note", 4);  // unknown tags are skipped
  reader_ref r2;
  ASSERT_EQ(open_memory(unknown, &r2), 0u);
  uint8_t b[40];
  ASSERT_EQ(r2->read(100, b, sizeof b), 0u);
  EXPECT_NE(bytes(b, b + 40), bytes(40, 'p'));
}

TEST(FormatRules, TruncatedOrMissingParts) {
  const auto parts = write_container(settings(2048, ciso::compress_lzma, ciso::hash_sha256, nullptr, 2048),
                                     make_media(20000));
  ASSERT_GE(parts.size(), 3u);
  {
    MemoryFiles files;  // the last part, holding the media header, is gone
    for (size_t i = 0; i + 1 < parts.size(); ++i) files.add(i ? "c." + std::to_string(i) : "c", parts[i]);
    reader_ref r;
    EXPECT_EQ(open_files(&files, "c", &r), werr::handle_eof);
  }
  {
    MemoryFiles files;  // a middle part is gone
    for (size_t i = 0; i < parts.size(); ++i)
      if (i != 1) files.add(i ? "c." + std::to_string(i) : "c", parts[i]);
    reader_ref r;
    EXPECT_EQ(open_files(&files, "c", &r), werr::bad_format);
  }
  {
    MemoryFiles files;  // a part cut short: its successor no longer follows it
    add_parts(&files, "c", parts);
    files.find("c.1")->resize(parts[1].size() - 32);
    reader_ref r;
    EXPECT_EQ(open_files(&files, "c", &r), werr::bad_format);
  }
  {
    bytes cut = parts[0];
    cut.resize(50);  // shorter than a part header
    reader_ref r;
    EXPECT_EQ(ciso_identify_memory(cut.data(), cut.size(), &r.r), werr::bad_format);
    MemoryFiles files;
    files.add("c", cut);
    EXPECT_EQ(ciso_identify_file_with(&files, "c", &r.r), werr::handle_eof);
  }
}

// A file whose reads stop short after `limit` bytes, as a file that shrank.
class ShortFiles : public MemoryFiles {
 public:
  size_t limit = 0;
  uint32_t open(const char* path, CisoSource** out) override {
    bytes* b = find(path);
    if (!b) return werr::file_not_found;
    return ciso_memory_source_create(b->data(), std::min(limit, b->size()), out);
  }
};

TEST(FormatRules, ShortReadsAreEndOfData) {
  const bytes c = small_container(ciso::hash_sha256);
  ShortFiles files;
  files.add("c", c);
  files.limit = c.size();
  reader_ref r;
  ASSERT_EQ(open_files(&files, "c", &r), 0u);
  files.limit = 200;  // the block data is no longer there once reopened
  r->close_files();
  uint8_t b[16];
  EXPECT_EQ(r->read(0, b, sizeof b), werr::handle_eof);
}

}  // namespace
