// The splash without its window: the two counts and their transitions, the
// pipe listener that a client closes it through, the display time, the
// splash thread's first wait, and close racing with itself.
#include "gui/splash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "platform/file.h"

namespace {

using clock_type = std::chrono::steady_clock;

const char kPicture[] = "any bytes";  // never decoded here

std::string unique_name() {
  static std::atomic<int> counter{0};
  return "satchel-splash-test-" + std::to_string(system_time()) + "-" + std::to_string(counter++);
}

// Polls every 5 ms; false when the condition still fails after limit_ms.
bool eventually(const std::function<bool()>& condition, int limit_ms = 5000) {
  const auto end = clock_type::now() + std::chrono::milliseconds(limit_ms);
  while (!condition()) {
    if (clock_type::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int elapsed_ms(clock_type::time_point since) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

// A splash with a picture and the given display time, on a fresh pipe name.
struct splash_fixture_t {
  std::string name = unique_name();
  SplashDialog* splash;
  explicit splash_fixture_t(int32_t time, const void* picture = kPicture) {
    splash_config_t config;
    config.socket_name = name.c_str();
    config.picture = picture;
    config.picture_size = picture ? sizeof kPicture : 0;
    config.splash_time = time;
    splash = SplashDialog::create(config);
  }
  // The creator's end of a run: its use given back, the close, the wait
  // for the last use, its reference dropped.
  void end_run() {
    splash->release();
    splash->close();
    ASSERT_TRUE(eventually([&] { return splash->finished(); }));
    splash->drop_reference();
  }
};

uint32_t connect_once(const std::string& name) {
  os_handle_t pipe = kInvalidHandle;
  const uint32_t e = pipe_connect(name.c_str(), &pipe);
  file_close(pipe);
  return e;
}

TEST(Splash, LastUseGivenBackClosesAndTheFirstUseTakesAReferenceAgain) {
  splash_fixture_t f(0, nullptr);
  SplashDialog* s = f.splash;
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->title(), "Extracting");
  EXPECT_EQ(s->reference_count(), 2u);
  EXPECT_EQ(s->use_count(), 1u);
  EXPECT_FALSE(s->closing());
  EXPECT_FALSE(s->finished());

  s->release();  // the creator's use was the last one
  EXPECT_TRUE(s->closing());
  EXPECT_TRUE(s->closed_pin()->is_fired());
  EXPECT_EQ(s->reference_count(), 1u);
  EXPECT_TRUE(s->finished());

  s->add_ref();
  EXPECT_EQ(s->reference_count(), 2u);
  EXPECT_FALSE(s->finished());
  s->release();
  EXPECT_EQ(s->reference_count(), 1u);
  s->drop_reference();
}

// The listener and the display time start only with a picture and a
// non-zero time; the splash socket is there exactly when the listener is.
TEST(Splash, ListenerAndDisplayTimeNeedBothPictureAndTime) {
  struct case_t {
    bool picture;
    int32_t time;
    bool listens;
  };
  for (const case_t& c : {case_t{false, 5000, false}, case_t{true, 0, false}, case_t{true, 5000, true},
                          case_t{true, -1, true}}) {
    SCOPED_TRACE(testing::Message() << "picture " << c.picture << ", time " << c.time);
    splash_fixture_t f(c.time, c.picture ? kPicture : nullptr);
    ASSERT_NE(f.splash, nullptr);
    EXPECT_EQ(f.splash->use_count(), c.listens ? 2u : 1u);
    EXPECT_EQ(f.splash->reference_count(), c.listens ? 3u : 2u);  // the display-time thread's
    EXPECT_EQ(connect_once(f.name), c.listens ? werr::ok : werr::file_not_found);
    f.end_run();
  }
}

TEST(Splash, AClientClosesTheSplashAndTheListenerGivesBackItsUse) {
  splash_fixture_t f(60000);
  SplashDialog* s = f.splash;
  ASSERT_EQ(connect_once(f.name), werr::ok);
  EXPECT_TRUE(pin_wait(s->closed_pin(), nullptr, 5000));
  EXPECT_TRUE(eventually([&] { return s->use_count() == 1 && s->reference_count() == 2; }));
  // The closed splash has stopped listening: a later client finds no pipe
  // (or the last instance on its way out), and nothing changes.
  const uint32_t again = connect_once(f.name);
  EXPECT_TRUE(again == werr::ok || again == werr::file_not_found) << again;
  EXPECT_EQ(s->use_count(), 1u);
  f.end_run();
}

TEST(Splash, CloseFromManyThreadsAtOnceRunsOnce) {
  splash_fixture_t f(60000);
  SplashDialog* s = f.splash;
  std::atomic<bool> go{false};
  std::vector<std::thread> closers;
  for (int i = 0; i < 8; ++i)
    closers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      s->close();
    });
  go = true;
  for (auto& t : closers) t.join();
  EXPECT_TRUE(s->closed_pin()->is_fired());
  // One stop and one release of the listener: its use comes back once, and
  // the display-time thread wakes and drops its reference.
  EXPECT_TRUE(eventually([&] { return s->use_count() == 1 && s->reference_count() == 2; }));
  f.end_run();
}

TEST(Splash, DisplayTimeClosesTheSplashWhenItElapses) {
  const auto start = clock_type::now();
  splash_fixture_t f(300);
  EXPECT_FALSE(f.splash->closing());
  EXPECT_TRUE(pin_wait(f.splash->closed_pin(), nullptr, 10000));
  EXPECT_GE(elapsed_ms(start), 250);
  EXPECT_TRUE(eventually([&] { return f.splash->use_count() == 1 && f.splash->reference_count() == 2; }));
  f.end_run();
}

TEST(Splash, CloseEndsTheDisplayTimeEarly) {
  splash_fixture_t f(60000);
  f.splash->close();
  EXPECT_TRUE(eventually([&] { return f.splash->reference_count() == 2; }));
  f.end_run();
}

TEST(Splash, UntimedSplashThreadWaitsUntilClosed) {
  splash_fixture_t f(0, nullptr);
  SplashDialog* s = f.splash;
  ASSERT_TRUE(s->start_thread());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(s->reference_count(), 3u);  // still in its first wait
  const auto closed = clock_type::now();
  s->close();
  // Left alone the wait would last another 350 ms.
  EXPECT_TRUE(eventually([&] { return s->reference_count() == 2; }));
  EXPECT_LT(elapsed_ms(closed), 300);
  EXPECT_FALSE(s->showing());
  f.end_run();
}

TEST(Splash, TimedSplashThreadRunsAtOnce) {
  splash_fixture_t f(5000, nullptr);
  const auto started = clock_type::now();
  ASSERT_TRUE(f.splash->start_thread());
  EXPECT_TRUE(eventually([&] { return f.splash->reference_count() == 2; }));
  EXPECT_LT(elapsed_ms(started), 300);
  EXPECT_FALSE(f.splash->closing());  // the thread's end does not close it
  f.end_run();
}

}  // namespace
