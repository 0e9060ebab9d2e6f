// Containers behind executable images: the payload region after the section
// data, a certificate table after it, part 0 after the certificate table
// (trusted only under SHA-256), and the sibling rules of signed images.
#include <gtest/gtest.h>

#include "container/executable_output.h"
#include "container/pe_frame.h"
#include "fixture.h"
#include "pe_image.h"

using namespace fixture;

namespace {

bytes frame_exe(const bytes& image, const bytes& part) {
  ciso_pe_frame_t f;
  EXPECT_EQ(ciso_pe_frame(image.data(), image.size(), part.size(), &f), 0u);
  bytes exe(f.head, f.head + f.head_len);
  exe.insert(exe.end(), part.begin(), part.end());
  exe.insert(exe.end(), f.tail, f.tail + f.tail_len);
  return exe;
}

// Puts part behind the certificate table: 8 bytes after the table's last
// entry, rounded up to 32.
void append_after_certificates(bytes* exe, const bytes& part) {
  const uint32_t table = ciso_le::get32(exe->data() + kPeCertDir);
  const uint32_t next = (table + ciso_le::get32(exe->data() + table) + 7) & ~7u;
  exe->resize((next + 8 + 31) & ~size_t(31), 0);
  exe->insert(exe->end(), part.begin(), part.end());
}

const bytes kMedia = make_media(20000, 11);

// A container in two parts: part 1 holds little more than the media header.
std::vector<bytes> two_parts(uint8_t hash) {
  const bytes whole = write_container(settings(2048, ciso::compress_lzma, hash), kMedia)[0];
  auto parts = write_container(settings(2048, ciso::compress_lzma, hash, nullptr, (whole.size() - 192) & ~size_t(31)),
                               kMedia);
  EXPECT_EQ(parts.size(), 2u);
  return parts;
}

uint32_t open_and_compare(MemoryFiles* files, const std::string& name) {
  reader_ref r;
  if (const uint32_t err = open_files(files, name, &r)) return err;
  bytes got(kMedia.size());
  EXPECT_EQ(r->read(0, got.data(), got.size()), 0u);
  EXPECT_EQ(got, kMedia);
  return 0;
}

TEST(Executable, PayloadRegionAfterTheSectionData) {
  const bytes part = write_container(settings(2048, ciso::compress_lzma, ciso::hash_sha256), kMedia)[0];
  for (bool certificate : {false, true}) {
    bytes image = make_pe(100);  // a symbol table that packing drops
    if (certificate) add_certificate_table(&image);
    const bytes exe = frame_exe(image, part);
    EXPECT_EQ(bytes(exe.begin() + 0x400, exe.begin() + 0x404), bytes({'c', 'i', '%', 'p'}));
    EXPECT_EQ(exe.size(), 0x400 + part.size() + (certificate ? 112 : 0));
    if (certificate) {
      EXPECT_EQ(ciso_le::get32(exe.data() + kPeCertDir), 0x400 + part.size());
    }
    MemoryFiles files;
    files.add("setup.exe", exe);
    EXPECT_EQ(open_and_compare(&files, "setup.exe"), 0u) << certificate;
    EXPECT_EQ(files.opens, 1) << "no other file is looked at";
  }
  reader_ref r;  // a memory block holding an image and its container
  const bytes exe = frame_exe(make_pe(), part);
  ASSERT_EQ(open_memory(exe, &r), 0u);
  EXPECT_EQ(r->media_size(), kMedia.size());
}

TEST(Executable, StubPayloadLayout) {
  // The layout a packed stub carries: one LZMA block of 4 MiB with a short
  // last block, SHA-256, one patch, and a certificate table right behind.
  const bytes media = make_media(3115008, 16);
  const bytes patch_data(174, 'v');
  const bytes part = write_container(settings(4u << 20, ciso::compress_lzma, ciso::hash_sha256), media,
                                     {{34824, patch_data}})[0];
  bytes image = make_pe();
  add_certificate_table(&image);
  const bytes exe = frame_exe(image, part);
  const uint8_t* mh = exe.data() + ciso_le::get32(exe.data() + kPeCertDir) - 192;
  EXPECT_EQ(bytes(mh, mh + 4), bytes({'c', 'i', '%', 'm'}));
  EXPECT_EQ(ciso_le::get64(mh + 64), 1u);
  EXPECT_EQ(ciso_le::get32(mh + 72), 4u << 20);
  EXPECT_EQ(ciso_le::get32(mh + 76), 3115008u);
  EXPECT_EQ(mh[84], ciso::compress_lzma);
  EXPECT_EQ(mh[85], 0x5D);
  EXPECT_EQ(mh[32], ciso::hash_sha256);
  EXPECT_EQ(ciso_le::get32(mh + 80), 192u);  // one record: 16 + 174 bytes, padded
  MemoryFiles files;
  files.add("stub.exe", exe);
  reader_ref r;
  ASSERT_EQ(open_files(&files, "stub.exe", &r), 0u);
  bytes got(media.size());
  ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
  bytes expected = media;
  std::copy(patch_data.begin(), patch_data.end(), expected.begin() + 34824);
  EXPECT_EQ(got, expected);
}

TEST(Executable, PartZeroAfterTheCertificateTableNeedsSha256) {
  struct {
    uint8_t hash;
    bool after_holds_part_0;
    uint32_t error;
  } cases[] = {
      {ciso::hash_sha256, true, 0},
      {ciso::hash_crc32, true, werr::bad_format},
      {ciso::hash_none, true, werr::bad_format},
      {ciso::hash_sha256, false, werr::bad_format},  // the region holds another index: ignored
  };
  for (const auto& c : cases) {
    const auto parts = two_parts(c.hash);
    bytes image = make_pe();
    add_certificate_table(&image);
    bytes exe = frame_exe(image, parts[1]);
    append_after_certificates(&exe, parts[c.after_holds_part_0 ? 0 : 1]);
    MemoryFiles files;
    files.add("setup.exe", exe);
    EXPECT_EQ(open_and_compare(&files, "setup.exe"), c.error) << int(c.hash);
  }
}

TEST(Executable, SiblingsOfSignedImagesMustBeImages) {
  const auto parts = two_parts(ciso::hash_sha256);
  bytes signed_image = make_pe();
  add_certificate_table(&signed_image);
  struct {
    const char* name;
    bytes exe, sibling;
    uint32_t error;
  } cases[] = {
      {"unsigned_bare_sibling", frame_exe(make_pe(), parts[1]), parts[0], 0},
      {"signed_bare_sibling", frame_exe(signed_image, parts[1]), parts[0], werr::bad_format},
      {"signed_image_sibling", frame_exe(signed_image, parts[1]), frame_exe(signed_image, parts[0]), 0},
  };
  for (const auto& c : cases) {
    MemoryFiles files;
    files.add("setup.exe", c.exe);
    files.add("setup.exe.log", bytes(10, 'x'));  // too short to be a part
    files.add("setup.exe.1", c.sibling);
    EXPECT_EQ(open_and_compare(&files, "setup.exe"), c.error) << c.name;
  }
}

TEST(Executable, SiblingAfterRegionReplacesOnlyItsOwnPart) {
  const auto s = settings(2048, ciso::compress_lzma, ciso::hash_sha256, nullptr, 1024);
  const auto parts = write_container(s, kMedia);
  const auto other = write_container(s, make_media(kMedia.size(), 99));  // same identifiers
  ASSERT_GE(parts.size(), 3u);
  bytes signed_image = make_pe();
  add_certificate_table(&signed_image);
  // A sibling image whose payload part is taken already: its after region
  // must not replace the part that another file gave.
  bytes taken = frame_exe(signed_image, parts[0]);
  append_after_certificates(&taken, other[0]);
  MemoryFiles files;
  files.add("setup.exe", frame_exe(make_pe(), parts.back()));
  files.add("setup.exe.a", parts[0]);
  files.add("setup.exe.b", taken);
  for (size_t i = 1; i + 1 < parts.size(); ++i) files.add("setup.exe.c" + std::to_string(i), parts[i]);
  EXPECT_EQ(open_and_compare(&files, "setup.exe"), 0u);
}

// A cabinet wrapper: 192 header bytes, the payload region up to its end
// field, a signature, and the after-region from its after-region field.
bytes cabinet(const bytes& payload, const bytes* after_part, bool after_from_signature_size = false) {
  bytes cab(192, 0);
  memcpy(cab.data(), "MSCF", 4);
  memcpy(cab.data() + 176, "cabstub1", 8);
  cab.insert(cab.end(), payload.begin(), payload.end());
  if (!after_part) return cab;
  const uint32_t end = uint32_t(cab.size()), signature = 64;
  ciso_le::put32(cab.data() + 44, end);
  cab.resize(end + signature + 32, 's');
  if (after_from_signature_size) ciso_le::put32(cab.data() + 48, signature);
  else ciso_le::put32(cab.data() + 184, uint32_t(cab.size()));
  cab.insert(cab.end(), after_part->begin(), after_part->end());
  return cab;
}

TEST(Executable, CabinetWrapper) {
  const bytes whole = write_container(settings(2048, ciso::compress_lzma, ciso::hash_sha256), kMedia)[0];
  const auto parts = two_parts(ciso::hash_sha256);
  const auto crc_parts = two_parts(ciso::hash_crc32);
  struct {
    const char* name;
    bytes file;
    uint32_t error;
  } cases[] = {
      {"whole_container", cabinet(whole, nullptr), 0},
      {"part_0_after_the_end_field", cabinet(parts[1], &parts[0]), 0},
      {"after_region_from_signature_size", cabinet(parts[1], &parts[0], true), 0},
      {"part_0_after_the_end_field_without_sha256", cabinet(crc_parts[1], &crc_parts[0]), werr::bad_format},
  };
  for (const auto& c : cases) {
    MemoryFiles files;
    files.add("setup.cab", c.file);
    EXPECT_EQ(open_and_compare(&files, "setup.cab"), c.error) << c.name;
  }
  reader_ref r;  // a wrapper in memory
  const bytes cab = cabinet(whole, nullptr);
  ASSERT_EQ(open_memory(cab, &r), 0u);
  EXPECT_EQ(r->media_size(), kMedia.size());
}

TEST(Executable, WriterOutputIntoAnImage) {
  // A signed image takes sibling parts only from images, so its bare
  // sibling parts are refused; an unsigned one takes them.
  struct {
    bool certificate;
    uint64_t part_size;
    uint32_t error;
  } cases[] = {{false, 4096, 0}, {true, 0, 0}, {true, 4096, werr::bad_format}};
  for (const auto& c : cases) {
    bytes image = make_pe(40);
    if (c.certificate) add_certificate_table(&image);
    CisoMemoryOutput memory;
    CisoExecutableOutput out(image.data(), image.size(), &memory);
    CisoWriter* w = nullptr;
    ASSERT_EQ(CisoWriter::create(settings(2048, ciso::compress_lzma, ciso::hash_sha256, nullptr, c.part_size), &out, &w), 0u);
    ASSERT_EQ(w->write(kMedia.data(), kMedia.size()), 0u);
    ASSERT_EQ(w->finish(), 0u);
    w->release();
    std::vector<bytes> files_data;
    for (uint32_t i = 0; i < memory.part_count(); ++i)
      files_data.emplace_back(memory.part_data(i), memory.part_data(i) + memory.part_size(i));
    if (c.part_size) {
      ASSERT_GT(files_data.size(), 1u);
      EXPECT_EQ(files_data[0].size(), 0x400 + c.part_size + (c.certificate ? 112 : 0));
    }
    MemoryFiles files;
    add_parts(&files, "setup.exe", files_data);
    EXPECT_EQ(open_and_compare(&files, "setup.exe"), c.error) << c.certificate << " " << c.part_size;
  }
  bytes not_image(2048, 'x');
  CisoMemoryOutput memory;
  CisoExecutableOutput out(not_image.data(), not_image.size(), &memory);
  CisoWriter* w = nullptr;
  EXPECT_EQ(CisoWriter::create(settings(2048, ciso::compress_lzma, ciso::hash_sha256), &out, &w), werr::bad_format);
}

TEST(Executable, FramingRefusesWhatIsNoImage) {
  ciso_pe_frame_t f;
  const bytes not_image(4096, 'x');
  EXPECT_EQ(ciso_pe_frame(not_image.data(), not_image.size(), 64, &f), werr::bad_format);
  bytes broken = make_pe();
  ciso_le::put16(broken.data() + 0x40 + 20, 200);  // optional header too small
  EXPECT_EQ(ciso_pe_frame(broken.data(), broken.size(), 64, &f), werr::bad_format);
  bytes image = make_pe();
  add_certificate_table(&image);
  EXPECT_EQ(ciso_pe_frame(image.data(), image.size(), 0xFFFFFF00u, &f), werr::invalid_parameter);
}

}  // namespace
