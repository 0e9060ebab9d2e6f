// Images made by xorriso and genisoimage (recipes in make_images.sh)
// extracted and compared with 7-Zip's extraction of the same image: the
// names in every directory, every file's size, bytes and write time. Two
// differences are ours by design: entries below the 20th level are not
// extracted (the directory on that level stays empty), and of two names
// equal but for case both paths lead to the first entry, so only the names
// are compared for them (a case-insensitive file system holds one file).
#include <gtest/gtest.h>

#include <map>

#include "isofs/extract.h"
#include "platform/file.h"
#include "tests/isofs/extract_tree_image.h"
#include "tests/platform/file_scratch.h"

using namespace isofs_test;

namespace {

constexpr int kMaxLevels = 20;

struct Listed {
  std::string name;
  file_info_t info;
  int same_but_case = 0;  // other names in the directory equal but for case
};

std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A directory's entries keyed by their case-folded names.
std::map<std::string, Listed> listing(const std::string& dir) {
  std::map<std::string, Listed> out;
  dir_list_t* list = nullptr;
  EXPECT_EQ(0u, dir_open(dir.c_str(), nullptr, &list)) << dir;
  if (!list) return out;
  dir_entry_t e;
  while (dir_next(list, &e) == 0) {
    Listed& l = out[fold(e.name)];
    if (!l.name.empty()) ++l.same_but_case;
    l.name = e.name;
    l.info = e.info;
  }
  dir_close(list);
  return out;
}

std::string file_bytes(const std::string& path) {
  std::string data;
  os_handle_t h;
  if (file_open(path.c_str(), file_flag::read_data, &h)) return "(cannot open)";
  char buffer[65536];
  size_t done = 0;
  while (file_read_at(h, data.size(), buffer, sizeof buffer, &done) == 0 && done) data.append(buffer, done);
  file_close(h);
  return data;
}

int64_t write_time(const std::string& path) {
  file_info_t info;
  EXPECT_EQ(0u, file_info_path(path.c_str(), true, &info)) << path;
  return info.write_time;
}

// Compares our directory with 7-Zip's, level being the level of its entries.
void compare(const std::string& ours, const std::string& ref, int level, int* files) {
  const std::map<std::string, Listed> mine = listing(ours), theirs = listing(ref);
  if (level > kMaxLevels) {
    EXPECT_TRUE(mine.empty()) << ours;
    return;
  }
  std::vector<std::string> mine_names, their_names;
  for (const auto& [key, l] : mine) mine_names.push_back(key);
  for (const auto& [key, l] : theirs) their_names.push_back(key);
  ASSERT_EQ(their_names, mine_names) << ours;

  for (const auto& [key, l] : theirs) {
    const std::string our_path = ours + "\\" + mine.at(key).name, ref_path = ref + "\\" + l.name;
    if (l.info.directory) {
      EXPECT_TRUE(mine.at(key).info.directory) << our_path;
      compare(our_path, ref_path, level + 1, files);
    } else if (!l.same_but_case) {
      EXPECT_TRUE(file_bytes(our_path) == file_bytes(ref_path)) << our_path;
      EXPECT_EQ(write_time(ref_path), write_time(our_path)) << our_path;
      ++*files;
    }
  }
}

class ExtractRealImage : public FileScratch, public testing::WithParamInterface<const char*> {};

TEST_P(ExtractRealImage, ExtractsLikeSevenZip) {
  const std::string dir = image_dir();
  if (dir.empty()) GTEST_SKIP() << "image tools missing (xorriso, genisoimage, 7zz)";
  Loaded m;
  load_file(&m, dir + "/" + GetParam() + ".iso");
  ASSERT_EQ(0u, m.status);

  // As the program does it: handles closed in the background with their
  // paths read back, and the queue drained before the files are used.
  CloseQueue* queue = nullptr;
  ASSERT_EQ(0u, CloseQueue::create(true, &queue));
  Report report;
  EXPECT_EQ(0u, extract_volume(nullptr, &report, queue, m.volume, at("t").c_str()));
  queue->drain();
  queue->destroy();
  EXPECT_EQ("", report.text);

  char* ref = nullptr;
  ASSERT_EQ(0u, path_full(&mp_, nullptr, (dir + "/" + GetParam() + ".ref").c_str(), &ref));
  int files = 0;
  compare(at("t"), ref, 1, &files);
  EXPECT_GE(files, 10);
}

INSTANTIATE_TEST_SUITE_P(Tools, ExtractRealImage, testing::Values("joliet", "joliet_geniso", "primary", "enhanced"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
