// Media verification: its result, the view's timing and text, and Skip.
#include <gtest/gtest.h>

#include <string>

#include "container/format.h"
#include "container/verify.h"
#include "fixture.h"

using namespace fixture;

namespace {

class RecordingView : public CisoVerifyView {
 public:
  bool can_create = true;
  int skip_after = -1;  // exists() calls before the user presses Skip
  int exists_calls = 0;
  bool shown = false, destroyed = false;
  uint64_t shown_at_progress = 0;
  std::string text;
  uint32_t progress = 0;

  bool create() override { return can_create; }
  bool exists() override { return skip_after < 0 || exists_calls++ < skip_after; }
  bool visible() override { return shown; }
  void show() override {
    shown = true;
    shown_at_progress = progress;
  }
  void set_text(const char* t) override { text = t; }
  void set_progress(uint32_t p) override { progress = p; }
  void destroy() override { destroyed = true; }
};

uint64_t g_now = 0;
uint64_t g_step = 0;
uint64_t fake_clock() { return g_now += g_step; }

// 100 chunks of zeros: cheap to store and to read.
const bytes& zero_container() {
  static const bytes c =
      write_container(settings(4u << 20, ciso::compress_lzma, ciso::hash_sha256), bytes(100 * kVerifyChunk, 0))[0];
  return c;
}

TEST(VerifyMedia, NinetySecondsShowTheirTimeAndProgress) {
  reader_ref r;
  ASSERT_EQ(open_memory(zero_container(), &r), 0u);
  RecordingView view;
  g_now = 0, g_step = 900;  // one clock reading per chunk: 0.9 s each
  ASSERT_EQ(verify_media(r.r, &view, fake_clock), 0u);
  EXPECT_TRUE(view.shown);
  EXPECT_LT(view.shown_at_progress, 5000u);  // after 2 s while less than half was done
  EXPECT_EQ(view.text, "Elapsed time: 1:30");
  EXPECT_EQ(view.progress, 10000u);
  EXPECT_TRUE(view.destroyed);
}

TEST(VerifyMedia, ShortPassesStayHidden) {
  reader_ref r;
  ASSERT_EQ(open_memory(zero_container(), &r), 0u);
  RecordingView view;
  g_now = 0, g_step = 5;
  ASSERT_EQ(verify_media(r.r, &view, fake_clock), 0u);
  EXPECT_FALSE(view.shown);
  EXPECT_TRUE(view.destroyed);
  EXPECT_EQ(verify_media(r.r, ciso_hidden_verify_view()), 0u);
}

TEST(VerifyMedia, SkipEndsWithSuccess) {
  reader_ref r;
  ASSERT_EQ(open_memory(zero_container(), &r), 0u);
  RecordingView view;
  view.skip_after = 3;
  g_now = 0, g_step = 1;
  EXPECT_EQ(verify_media(r.r, &view, fake_clock), 0u);
  EXPECT_EQ(view.exists_calls, 4);
  EXPECT_FALSE(view.destroyed);  // the user's action already destroyed it
  RecordingView broken;
  broken.can_create = false;
  EXPECT_EQ(verify_media(r.r, &broken), werr::out_of_memory);
}

TEST(VerifyMedia, DamagedBlocksFailTheirPass) {
  const bytes media = make_media(40 * 2048, 14);
  for (uint8_t hash : {ciso::hash_sha256, ciso::hash_none}) {
    // Without digests the pass still decompresses every block.
    bytes c = write_container(settings(2048, ciso::compress_lzma, hash), media)[0];
    c[96 + 10] ^= 0xFF;  // inside block 0's compressed bytes
    reader_ref r;
    ASSERT_EQ(open_memory(c, &r), 0u);
    RecordingView view;
    EXPECT_EQ(verify_media(r.r, &view), werr::bad_format) << int(hash);
    EXPECT_TRUE(view.destroyed);
  }
}

}  // namespace
