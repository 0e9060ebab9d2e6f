// Containers in real files: parts found as sibling files, and an image
// signed by osslsigncode (a real certificate table behind the payload).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "container/file_output.h"
#include "container/pe_frame.h"
#include "container/platform_files.h"
#include "fixture.h"
#include "pe_image.h"

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the test's working folder, removed afterwards.
class Scratch {
 public:
  // The folder is wiped before it is made, so leftovers from an earlier run that never reached the
  // destructor cannot show up as extra sibling files. The destructor removes it again, also when a
  // failed ASSERT leaves the test early.
  explicit Scratch(const char* name) : dir_(fs::current_path() / name) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  // With an empty name this gives the folder itself with a trailing separator, which the signing
  // test uses to change into the folder.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const bytes& data) const {
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before anything opens it.
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  bytes get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path dir_;
};

// Opens a container from a real path with no password source and checks that the whole media reads
// back. Then, after close_files, a 100-byte read must still succeed. If identifying or opening
// fails, that error is returned and no read is tried. Otherwise the error of the full read is
// returned.
uint32_t open_file(const std::string& path, const bytes& media) {
  reader_ref r;
  if (const uint32_t err = ciso_identify_file(path.c_str(), &r.r)) return err;
  if (const uint32_t err = r->open(nullptr)) return err;
  bytes got(media.size());
  const uint32_t err = r->read(0, got.data(), got.size());
  EXPECT_EQ(got, media);
  r->close_files();  // reopened on the next read
  EXPECT_EQ(r->read(0, got.data(), 100), 0u);
  return err;
}

// A 60000-byte media with 8192-byte parts gives at least three parts. Part 0 keeps the plain name
// and later parts get suffixes 1001, 1002 and so on, so opening succeeds even though no suffix
// equals its part index.
TEST(ContainerFiles, PartsAsSiblingFiles) {
  Scratch dir("container_files_parts");
  const bytes media = make_media(60000, 12);
  const auto parts = write_container(settings(4096, ciso::compress_deflate, ciso::hash_sha256, nullptr, 8192), media);
  ASSERT_GE(parts.size(), 3u);
  for (size_t i = 0; i < parts.size(); ++i) dir.put(i ? "media.iso." + std::to_string(1000 + i) : "media.iso", parts[i]);
  fs::create_directories(dir.path("media.iso.d"));  // a folder is no part
  dir.put("media.iso.txt", bytes(20, 'n'));           // neither is a short file
  dir.put("media.isox", parts[1]);                    // no dot after the name: not a sibling
  // All three decoys are present here, and the open still succeeds.
  EXPECT_EQ(open_file(dir.path("media.iso"), media), 0u);
  // With at least three parts, .1001 holds a middle part, and losing it makes the open report
  // bad_format.
  fs::remove(dir.path("media.iso.1001"));
  EXPECT_EQ(open_file(dir.path("media.iso"), media), werr::bad_format);
  reader_ref r;
  // A path that does not exist already fails at identification, before any open.
  EXPECT_NE(ciso_identify_file(dir.path("absent").c_str(), &r.r), 0u);
}

TEST(ContainerFiles, WriterPartsOnDisk) {
  Scratch dir("container_files_output");
  const bytes media = make_media(50000, 15);
  const std::string path = dir.path("out.ciso");
  CisoFileOutput out(path.c_str());
  CisoWriter* w = nullptr;
  ASSERT_EQ(CisoWriter::create(settings(2048, ciso::compress_lzma, ciso::hash_crc32, "pw", 4096), &out, &w), 0u);
  ASSERT_EQ(w->write(media.data(), media.size()), 0u);
  ASSERT_EQ(w->finish(), 0u);
  w->release();
  // The file output writes the next part beside the first, with ".001" appended to the path. The
  // reader then has to find it as a sibling.
  EXPECT_TRUE(fs::exists(path + ".001"));
  reader_ref r;
  ASSERT_EQ(ciso_identify_file(path.c_str(), &r.r), 0u);
  Passwords pw({"pw"});
  ASSERT_EQ(r->open(&pw), 0u);
  bytes got(media.size());
  ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
  EXPECT_EQ(got, media);
}

TEST(ContainerFiles, SignedStubStillOpensItsPayload) {
#ifdef _WIN32
  GTEST_SKIP() << "openssl and osslsigncode run on the build machine; the native build covers this";
#else
  if (std::system("command -v osslsigncode >/dev/null && command -v openssl >/dev/null") != 0)
    GTEST_SKIP() << "osslsigncode or openssl is not installed";
  Scratch dir("container_files_signed");
  const bytes media = make_media(30000, 13);
  // No part size is set, so this is the only part.
  const bytes part = write_container(settings(2048, ciso::compress_lzma, ciso::hash_sha256), media)[0];
  ciso_pe_frame_t f;
  const bytes image = make_pe(64);
  // The frame is built for a payload of exactly part.size() bytes. Its head followed by the part
  // forms the unsigned stub.
  ASSERT_EQ(ciso_pe_frame(image.data(), image.size(), part.size(), &f), 0u);
  bytes exe(f.head, f.head + f.head_len);
  exe.insert(exe.end(), part.begin(), part.end());
  dir.put("stub.exe", exe);
  const std::string sign =
      "cd '" + dir.path("") + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem"
      " -subj /CN=satchel-test -days 2 >/dev/null 2>&1 && osslsigncode sign -certs cert.pem -key key.pem"
      " -in stub.exe -out signed.exe >/dev/null 2>&1";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  const bytes signed_exe = dir.get("signed.exe");
  // The certificate directory's offset must be at least exe.size(), meaning signing put its table
  // after the payload rather than inside it.
  ASSERT_GT(ciso_le::get32(signed_exe.data() + kPeCertDir), exe.size() - 1);  // the table follows the payload
  // The reader must still find the part in the signed file, with the certificate table behind it.
  EXPECT_EQ(open_file(dir.path("signed.exe"), media), 0u);
#endif
}

}  // namespace
