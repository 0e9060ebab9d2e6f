// The inspecting commands, run as the real program on containers made by
// the packer and by the container writer: a packed executable, a bare
// container file and a part set, with and without a password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "container/file_output.h"
#include "isofs/ciso_media.h"
#include "platform/file.h"
#include "platform/launcher.h"
#include "tools/satchel/media_source.h"
#include "tools/satchel/pack.h"

namespace fs = std::filesystem;

namespace {

// The exit code and captured output of one run of the tool.
struct run_t {
  uint32_t code = 0;
  std::string out, err;
};

// Reads the whole file in binary, so line ends come back untranslated; a file that can't be opened
// gives an empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& p, const std::string& text) {
  // Parent directories are created first, so nested paths need no separate set-up.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every file under root by its relative path, with its bytes; directories
// as entries with the text "<dir>".
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  // generic_string keys use forward slashes, so two trees compare equal by relative path; empty
  // directories such as empty-dir appear only as their "<dir>" entry, which is how they take part
  // in the comparison.
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).generic_string()] = e.is_directory() ? "<dir>" : read_text(e.path());
  return out;
}

std::string noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 7;
  // The same sequence from seed 7 on every call, keeping the top byte of each state, so noise(n)
  // is repeatable: noise(70000) in MediaWithoutVolumeStillCatsRaw equals the bytes packed there.
  for (char& c : s) c = char((x = x * 1103515245u + 12345u) >> 24);
  return s;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per test name, under the system temp folder.
    dir_ = fs::temp_directory_path() /
           ("satchel-cmd-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left behind; unlike TearDown, this throws if something can't be
    // removed.
    fs::remove_all(dir_);
    write_text(dir_ / "src" / "readme.txt", "hello from the payload\n");
    // The source tree holds a text file, a 150000-byte noise file, an empty file two levels down
    // and an empty directory, so listings and extraction cover content, nesting, zero sizes and
    // bare directories.
    write_text(dir_ / "src" / "bin" / "noise.bin", noise(150000));
    write_text(dir_ / "src" / "bin" / "deep" / "empty.txt", "");
    fs::create_directories(dir_ / "src" / "empty-dir");
  }
  // An ended tool's files may still be held for a moment: what stays behind
  // is removed by the next run's set-up.
  void TearDown() override {
    std::error_code ec;
    // With error_code, a file still held by an ended tool doesn't throw and fail the test.
    fs::remove_all(dir_, ec);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Runs the tool with its standard output and error captured in files,
  // new ones for each run: the system may still hold an ended program's
  // files for a moment after its exit code is known.
  run_t run(std::vector<std::string> args) {
    // The tool path becomes argv[0]; argv points into the strings in args, which stay alive until
    // the launcher has started.
    args.insert(args.begin(), SATCHEL_TOOL);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // A new pair of capture files for each run, numbered by runs_.
    const std::string n = std::to_string(++runs_);
    const std::string out = path(("stdout" + n).c_str()), err = path(("stderr" + n).c_str());
    os_handle_t ho, he;
    const uint32_t flags = file_flag::write_data | file_flag::create | file_flag::overwrite;
    EXPECT_EQ(file_open(out.c_str(), flags, &ho), 0u);
    EXPECT_EQ(file_open(err.c_str(), flags, &he), 0u);
    process_launcher_i* launcher = nullptr;
    EXPECT_EQ(create_process_launcher(&launcher), 0u);
    // The child writes to the files opened here; their handles are closed only after
    // wait_exit_code returns, and then the files are read back.
    launcher->set_std_output(ho);
    launcher->set_std_error(he);
    run_t r;
    EXPECT_EQ(launcher->start(argv.data()), 0u);
    r.code = launcher->wait_exit_code();
    launcher->release();
    file_close(ho);
    file_close(he);
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
  }

  // The packer's output: a stub with its container, or a part set.
  std::string pack_stub(const char* password, uint64_t split) {
    pack_job_t job;
    job.source = path("src");
    job.output = path("out.exe");
    job.stub = SATCHEL_PE_SAMPLE;
    job.container.block_size = 32 * 1024;
    job.container.threads = 2;
    // A nonzero split turns the output into a part set, with out.exe.* parts that inspect lists as
    // "part 2," and so on; zero keeps a single file.
    job.container.part_size = split;
    // A null password becomes the empty string.
    job.password = password ? password : "";
    pack_result_t result;
    EXPECT_EQ(run_pack(job, &result), 0u) << (result.failed_step ? result.failed_step : "");
    return job.output;
  }

  // A bare container file from the container writer, with one patch.
  std::string write_bare(const char* password) {
    const std::string out = path("bare.ciso");
    CisoFileOutput files(out.c_str());
    CisoWriterSettings settings;
    settings.block_size = 32 * 1024;
    settings.compression = ciso::compress_deflate;
    settings.threads = 1;
    settings.password = password;
    CisoWriter* writer = nullptr;
    EXPECT_EQ(CisoWriter::create(settings, &files, &writer), 0u);
    // The sink forwards the media that stream_media produces into writer; a 7-byte patch is then
    // added at kPatchAt before finish, and release follows finish.
    IsoFs::CisoWriterSink sink(writer);
    uint64_t size = 0;
    EXPECT_EQ(stream_media(path("src").c_str(), &sink, &size), 0u);
    EXPECT_EQ(writer->add_patch(kPatchAt, "PATCHED", 7), 0u);
    EXPECT_EQ(writer->finish(), 0u);
    writer->release();
    return out;
  }

  // The media the source directory makes, as the packer streams it.
  std::string direct_media() {
    // Collects every write in memory and returns 0 for each, giving the media bytes with no
    // container around them.
    struct sink_c final : IsoFs::IsoSink {
      std::string bytes;
      uint32_t write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
        return 0;
      }
    } sink;
    uint64_t size = 0;
    EXPECT_EQ(stream_media(path("src").c_str(), &sink, &size), 0u);
    return sink.bytes;
  }

  static constexpr uint64_t kPatchAt = 5;  // inside the unused system area
  fs::path dir_;
  unsigned runs_ = 0;
};

TEST_F(Commands, EveryFormReadsBackWithAndWithoutPassword) {
  const struct {
    const char* name;
    bool bare;
    uint64_t split;
    const char* password;
  } cases[] = {
      {"stub", false, 0, nullptr},  {"stub with password", false, 0, "s3cret"},
      {"bare", true, 0, nullptr},   {"bare with password", true, 0, "s3cret"},
      {"part set", false, 60000, nullptr}, {"part set with password", false, 60000, "s3cret"},
  };
  // The expected tree and the expected media are computed once, from the same src every case
  // packs.
  const auto source = tree(path("src"));
  std::string media = direct_media();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own file, bare.ciso or out.exe, over the one from the previous case.
    const std::string file = c.bare ? write_bare(c.password) : pack_stub(c.password, c.split);
    std::vector<std::string> pw;
    if (c.password) pw = {"--password", c.password};
    auto with = [&](std::vector<std::string> args) {
      // Inserts --password and its value right after the command name, ahead of FILE and any other
      // arguments.
      args.insert(args.begin() + 1, pw.begin(), pw.end());
      return run(args);
    };

    run_t r = with({"verify", file});
    EXPECT_EQ(r.code, 0u) << r.err;
    r = with({"list", file});
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_NE(r.out.find("150000 bin/noise.bin\n"), std::string::npos) << r.out;
    // In the listing, a file shows f and its size right-aligned before the path, while a directory
    // shows d, no size, and a path ending in a slash.
    EXPECT_NE(r.out.find("d                 bin/deep/\n"), std::string::npos) << r.out;
    // A backslash path finds the same file as bin/noise.bin.
    r = with({"cat", file, "bin\\noise.bin"});
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_TRUE(r.out == source.at("bin/noise.bin"));
    r = with({"cat", "--media", file});
    EXPECT_EQ(r.code, 0u) << r.err;
    std::string expected = media;
    // Only the bare file carries the patch, so bytes 5 to 11 of the expected media become
    // "PATCHED".
    if (c.bare) expected.replace(kPatchAt, 7, "PATCHED");
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes";
    const std::string target = path("x");
    r = with({"extract", file, target});
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_TRUE(tree(target) == source);
    fs::remove_all(target);

    r = with({"inspect", file});
    EXPECT_EQ(r.code, 0u) << r.err;
    // inspect names the carrier kind, reports part 2 only for part sets and shows an OPTION KEEP
    // resource only in the forms made by the packer.
    EXPECT_NE(r.out.find(c.bare ? "carrier: bare file" : "carrier: executable"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("geometry: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.bare ? "patches: 1\n  7 bytes at media offset 5\n" : "patches: 0\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("part 2,") != std::string::npos, c.split != 0) << r.out;
    EXPECT_EQ(r.out.find("OPTION KEEP") != std::string::npos, !c.bare) << r.out;
    // Removes this case's parts so that they don't remain beside out.exe for the next case.
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("out.exe.", 0) == 0) fs::remove(e.path());
  }
}

TEST_F(Commands, ListsFromAPathAndCatsThroughTheMediumTop) {
  const std::string file = pack_stub(nullptr, 0);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"list", file, "/bin/"},
       "d                 bin/deep/\n"
       "f               0 bin/deep/empty.txt\n"
       "f          150000 bin/noise.bin\n"},
      {{"list", file, "bin\\noise.bin"}, "f          150000 bin/noise.bin\n"},
      {{"list", file, ".$media/volume01/BIN/DEEP"}, "f               0 .$media/volume01/BIN/DEEP/EMPTY.TXT\n"},
      {{"cat", file, ".$media/volume02/readme.txt"}, "hello from the payload\n"},
      {{"cat", file, "bin/deep/empty.txt"}, ""},
  };
  // A directory path lists its contents recursively, a file path lists just that file, and .$media
  // paths reach into the media itself with the names it stores; each case's third argument is
  // printed on failure.
  for (const auto& c : cases) {
    const run_t r = run(c.args);
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[2];
  }
}

TEST_F(Commands, EncryptedContainerNeedsItsPassword) {
  const std::string file = pack_stub("s3cret", 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"verify", file}, {"verify", "--password", "wrong", file}, {"list", file}, {"cat", "--media", file}}) {
    // Each of these commands needs the payload, so each fails with 1 and error 5, whether the
    // password is wrong or missing, and prints nothing on stdout.
    const run_t r = run(args);
    EXPECT_EQ(r.code, 1u) << args[0];
    EXPECT_NE(r.err.find("error 5 "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // Without the password inspect still describes what is in the clear.
  const run_t r = run({"inspect", file});
  // inspect also returns 1, yet still prints the encryption scheme and carries the error inside
  // its geometry line.
  EXPECT_EQ(r.code, 1u);
  EXPECT_NE(r.out.find("encryption: xex-aes128"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("geometry: unknown (error 5"), std::string::npos) << r.out;
}

TEST_F(Commands, DamageFailsWithItsErrorAndLeavesNoExtraction) {
  const std::string file = pack_stub(nullptr, 0);
  std::string bytes = read_text(file);
  const run_t before = run({"inspect", file});
  const size_t at = before.out.find("part region ");
  ASSERT_NE(at, std::string::npos);
  // Reads the offsets of the "part region A to B" text; 12 is the length of "part region ". A
  // region from 1000 to 151000 would flip byte 76000.
  const size_t start = std::stoul(before.out.substr(at + 12));
  const size_t end = std::stoul(before.out.substr(before.out.find(" to ", at) + 4));
  bytes[(start + end) / 2] ^= 0x40;  // in the stored data of the big file's blocks
  write_text(file, bytes);

  run_t r = run({"verify", file});
  EXPECT_EQ(r.code, 1u);
  EXPECT_NE(r.err.find("error 11 while verifying"), std::string::npos) << r.err;
  r = run({"extract", file, path("x")});
  EXPECT_NE(r.code, 0u);
  EXPECT_NE(r.err.find("error "), std::string::npos) << r.err;
  // A failed extract must leave neither the target nor a .satchel-partial path beside it.
  EXPECT_FALSE(fs::exists(path("x")));
  EXPECT_FALSE(fs::exists(path("x.satchel-partial")));
}

TEST_F(Commands, MediaWithoutVolumeStillCatsRaw) {
  // Packs a raw noise image, which has no volume: cat --media returns it unchanged, while list
  // needs a volume and fails with error 11.
  write_text(dir_ / "raw.img", noise(70000));
  pack_job_t job;
  job.source = path("raw.img");
  job.output = path("raw.exe");
  job.stub = SATCHEL_PE_SAMPLE;
  job.container.block_size = 32 * 1024;
  pack_result_t result;
  ASSERT_EQ(run_pack(job, &result), 0u);
  run_t r = run({"cat", "--media", job.output});
  EXPECT_EQ(r.code, 0u) << r.err;
  EXPECT_TRUE(r.out == noise(70000));
  r = run({"list", job.output});
  EXPECT_EQ(r.code, 1u);
  EXPECT_NE(r.err.find("error 11 while loading the volume"), std::string::npos) << r.err;
}

TEST_F(Commands, BadArgumentsAndMissingThings) {
  const std::string file = pack_stub(nullptr, 0);
  // The extract target already holds a file; that case must fail and leave keep.txt unchanged, as
  // checked after the loop.
  write_text(dir_ / "full" / "keep.txt", "mine");
  const struct {
    std::vector<std::string> args;
    uint32_t code;
    const char* err;
  } cases[] = {
      {{"frobnicate"}, 2, "unknown command"},
      {{"verify"}, 2, "missing arguments"},
      {{"list", file, "a", "b"}, 2, "too many arguments"},
      {{"cat", file}, 2, "missing PATH"},
      {{"cat", "--media", file, "readme.txt"}, 2, "--media takes FILE only"},
      {{"verify", "--bogus", file}, 2, "unknown option"},
      {{"verify", path("absent.exe")}, 1, "error 2 while opening"},
      {{"verify", path("src/bin/noise.bin")}, 1, "error 11 while opening"},
      {{"cat", file, "no/such.txt"}, 1, "error 3 while finding"},
      {{"cat", file, "bin"}, 1, "error 267 while copying"},
      {{"extract", file, path("full")}, 1, "error 145 while checking the target"},
  };
  for (const auto& c : cases) {
    const run_t r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_text(dir_ / "full" / "keep.txt"), "mine");
  // Every command's --help exits with 0, and its output starts with "usage: satchel" followed by
  // the command.
  for (const char* command : {"pack", "inspect", "verify", "list", "extract", "cat"}) {
    const run_t r = run({command, "--help"});
    EXPECT_EQ(r.code, 0u) << command;
    EXPECT_EQ(r.out.rfind(std::string("usage: satchel ") + command, 0), 0u) << r.out;
  }
}

#ifndef _WIN32
// The same image extracted by 7-Zip and by the tool from the packed stub.
TEST_F(Commands, ExtractionMatchesSevenZip) {
  // Skipped when 7zz isn't on the path.
  if (std::system("command -v 7zz >/dev/null") != 0) GTEST_SKIP() << "needs 7zz";
  write_text(dir_ / "image.iso", direct_media());
  const std::string seven = path("7z");
  // Paths are single-quoted for the shell, and 7zz extracts the raw media written from
  // direct_media.
  ASSERT_EQ(std::system(("7zz x -y -o'" + seven + "' '" + path("image.iso") + "' >/dev/null").c_str()), 0);
  const run_t r = run({"extract", pack_stub(nullptr, 0), path("ours")});
  ASSERT_EQ(r.code, 0u) << r.err;
  EXPECT_TRUE(tree(path("ours")) == tree(seven));
  // The tool's extraction must match both 7-Zip's and the original source, so all three trees
  // agree.
  EXPECT_TRUE(tree(path("ours")) == tree(path("src")));
}

// A signed stub: the certificate table follows the payload, which inspect
// shows as the signed area, and the payload still verifies.
TEST_F(Commands, SignedStubShowsItsSignedArea) {
  // Skipped unless both signing tools are on the path.
  if (std::system("command -v osslsigncode >/dev/null && command -v openssl >/dev/null") != 0)
    GTEST_SKIP() << "needs osslsigncode and openssl";
  pack_stub(nullptr, 0);
  // Creates a self-signed certificate and key in dir_ and signs out.exe into signed.exe; all
  // output is discarded, and only the exit status counts.
  const std::string sign = "cd '" + dir_.string() +
                           "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem"
                           " -subj /CN=satchel-test -days 2 >/dev/null 2>&1 && osslsigncode sign -certs cert.pem"
                           " -key key.pem -in out.exe -out signed.exe >/dev/null 2>&1";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  run_t r = run({"inspect", path("signed.exe")});
  EXPECT_EQ(r.code, 0u) << r.err;
  EXPECT_NE(r.out.find("carrier: executable, part region "), std::string::npos) << r.out;
  // inspect must show the part region in the carrier line and mark the signed area, and verify
  // must still pass on the signed copy.
  EXPECT_NE(r.out.find(" (signed area)\n"), std::string::npos) << r.out;
  r = run({"verify", path("signed.exe")});
  EXPECT_EQ(r.code, 0u) << r.err;
}
#endif

}  // namespace
