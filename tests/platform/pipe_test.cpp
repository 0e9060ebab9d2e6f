// Pipes and stream I/O: reads with minimum and maximum, end of data,
// timeouts and cancellation on pipe pairs (asynchronous and synchronous
// ends); the listener with concurrent clients, its stop and the one-byte
// signal; names and connection errors.
#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/pin.h"
#include "platform/file.h"
#include "platform/pipe_sys.h"
#include "platform/stream.h"

#ifdef _WIN32
#include "base/win32/windows_min.h"
#endif

namespace {

constexpr uint32_t kForever = 0xFFFFFFFF;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t write_all(os_handle_t h, const char* text) {
  size_t done = 0;
  EXPECT_EQ(stream_write(h, nullptr, nullptr, 5000, text, strlen(text), &done), 0u);
  return done;
}

struct pair_t {
  os_handle_t server = kInvalidHandle;
  os_handle_t client = kInvalidHandle;
  explicit pair_t(bool overlapped) {
    EXPECT_EQ(pipe_pair(true, overlapped, &server, &client), 0u);
  }
  ~pair_t() {
    file_close(server);
    file_close(client);
  }
  void close_client() {
    file_close(client);
    client = kInvalidHandle;
  }
};

// Both kinds of pair end: asynchronous handles and synchronous ones.
class StreamTest : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Ends, StreamTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& end) {
                           return end.param ? "Overlapped" : "Synchronous";
                         });

TEST_P(StreamTest, ReadGoesOnUntilTheMinimumAcrossDeliveries) {
  pair_t p(GetParam());
  std::thread writer([&] {
    write_all(p.client, "ab");
    sleep_ms(100);
    write_all(p.client, "cde");
  });
  char buf[100];
  size_t done = 0;
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, kForever, buf, 4, sizeof buf, &done), 0u);
  writer.join();
  ASSERT_EQ(done, 5u);
  EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST_P(StreamTest, EndOfDataIsAnErrorOnlyBeforeTheMinimum) {
  pair_t p(GetParam());
  write_all(p.client, "ab");
  p.close_client();
  char buf[100];
  size_t done = 0;
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, kForever, buf, 4, sizeof buf, &done),
            werr::broken_pipe);
  EXPECT_EQ(done, 2u);

  pair_t q(GetParam());
  write_all(q.client, "ab");
  q.close_client();
  EXPECT_EQ(stream_read(q.server, nullptr, nullptr, kForever, buf, 2, sizeof buf, &done), 0u);
  EXPECT_EQ(done, 2u);

  pair_t r(GetParam());
  file_close(r.server);
  r.server = kInvalidHandle;
  EXPECT_EQ(stream_write(r.client, nullptr, nullptr, kForever, "x", 1, &done), werr::broken_pipe);
  EXPECT_EQ(done, 0u);
}

TEST_P(StreamTest, IdleReadTimesOut) {
  pair_t p(GetParam());
  char buf[8];
  size_t done = 1;
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, 1000, buf, 1, sizeof buf, &done), werr::timeout);
  EXPECT_EQ(done, 0u);
  // The pipe still works afterwards.
  write_all(p.client, "z");
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, 5000, buf, 1, sizeof buf, &done), 0u);
  EXPECT_EQ(done, 1u);
}

TEST_P(StreamTest, CancelPinEndsARead) {
  pair_t p(GetParam());
  char buf[8];
  size_t done = 1;
  kvsync_pin_c fired(true);
  EXPECT_EQ(stream_read(p.server, nullptr, &fired, kForever, buf, 1, sizeof buf, &done),
            werr::operation_aborted);
  EXPECT_EQ(done, 0u);

  kvsync_pin_c later;
  std::thread canceller([&] {
    sleep_ms(100);
    later.fire();
  });
  EXPECT_EQ(stream_read(p.server, nullptr, &later, kForever, buf, 1, sizeof buf, &done),
            werr::operation_aborted);
  canceller.join();
}

TEST(Stream, AsynchronousReadReportsThroughItsCompletion) {
  pair_t p(true);
  struct result_t {
    kvsync_pin_c finished;
    uint32_t err = 99;
    size_t count = 0;
  } result;
  auto done = [](void* arg, uint32_t err, size_t count) {
    auto* r = static_cast<result_t*>(arg);
    r->err = err;
    r->count = count;
    r->finished.fire();
  };
  char buf[10];
  ASSERT_EQ(stream_read_async(p.server, nullptr, 10000, done, &result, buf, 3, sizeof buf), 0u);
  write_all(p.client, "xyz");
  ASSERT_TRUE(pin_wait(&result.finished, nullptr, 10000));
  EXPECT_EQ(result.err, 0u);
  EXPECT_EQ(result.count, 3u);
  EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST(Stream, SeekToEndGivesTheFileSize) {
  os_handle_t h;
  ASSERT_EQ(file_open("stream_seek.tmp", file_flag::create | file_flag::overwrite |
                                             file_flag::read_data | file_flag::write_data, &h), 0u);
  write_all(h, "0123456789");
  uint64_t size = 0;
  EXPECT_EQ(stream_seek_end(h, &size), 0u);
  EXPECT_EQ(size, 10u);
  file_close(h);
  std::remove("stream_seek.tmp");
}

// Greets every connection with one byte, or takes one byte from it, and
// keeps the handles. release() fires listener_done when the listener gives
// its reference back.
class handler_c : public socket_connect_i {
 public:
  explicit handler_c(bool greet) : greet_(greet) {}
  ~handler_c() {
    for (os_handle_t h : kept_) file_close(h);
  }
  void add_ref() override { refs_.fetch_add(1); }
  void release() override {
    if (refs_.fetch_sub(1) == 2) listener_done.fire();
  }
  void connected(pin_i*, const char* local, const char* remote, os_handle_t* pipe) override {
    EXPECT_STREQ(local, "localhost");
    EXPECT_STREQ(remote, "localhost");
    if (greet_) {
      write_all(*pipe, "G");
    } else {
      size_t done = 0;
      EXPECT_EQ(stream_read(*pipe, nullptr, nullptr, 5000, &received, 1, 1, &done), 0u);
      got_byte.fire();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back(*pipe);
    *pipe = kInvalidHandle;
  }

  kvsync_pin_c listener_done;
  kvsync_pin_c got_byte;
  char received = 0;

 private:
  bool greet_;
  std::atomic<int> refs_{1};
  std::mutex mutex_;
  std::vector<os_handle_t> kept_;
};

bool running_under_wine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string unique_name(const char* what) {
  return std::string("satchel-test-") + what + "-" + std::to_string(system_time());
}

TEST(Listener, TwoClientsConnectingAtOnceAreBothAccepted) {
  handler_c handler(true);
  const std::string name = unique_name("two");
  socket_listen_i* listener;
  ASSERT_EQ(pipe_listen(&handler, listen_flag::process_user, name.c_str(), &listener), 0u);
  std::atomic<int> greeted{0};
  auto client = [&] {
    os_handle_t h;
    ASSERT_EQ(pipe_connect(name.c_str(), &h), 0u);
    char c = 0;
    size_t done = 0;
    EXPECT_EQ(stream_read(h, nullptr, nullptr, 10000, &c, 1, 1, &done), 0u);
    if (c == 'G') ++greeted;
    file_close(h);
  };
  std::thread a(client), b(client);
  a.join();
  b.join();
  EXPECT_EQ(greeted, 2);
  listener->stop();
  listener->release();
  EXPECT_TRUE(pin_wait(&handler.listener_done, nullptr, 10000));
}

TEST(Listener, StoppingAnIdleListenerWakesItsThreadAtOnce) {
  handler_c handler(true);
  socket_listen_i* listener;
  ASSERT_EQ(pipe_listen(&handler, 0, unique_name("idle").c_str(), &listener), 0u);
  sleep_ms(50);  // the accept thread is waiting by now
  EXPECT_FALSE(handler.listener_done.is_fired());
  listener->stop();
  EXPECT_TRUE(pin_wait(&handler.listener_done, nullptr, 10000));
  listener->release();
}

TEST(Listener, SignalDeliversOneByte) {
  handler_c handler(false);
  const std::string name = unique_name("signal");
  socket_listen_i* listener;
  ASSERT_EQ(pipe_listen(&handler, listen_flag::everyone, name.c_str(), &listener), 0u);
  EXPECT_EQ(pipe_signal(nullptr, 5000, ("\\\\.\\pipe\\" + name).c_str(), 'S'), 0u);
  ASSERT_TRUE(pin_wait(&handler.got_byte, nullptr, 10000));
  EXPECT_EQ(handler.received, 'S');
  listener->stop();
  listener->release();
  EXPECT_TRUE(pin_wait(&handler.listener_done, nullptr, 10000));
}

TEST(Listener, ATakenNameIsRefused) {
  if (running_under_wine()) GTEST_SKIP() << "Wine lets a second first instance of a pipe name be made";
  handler_c handler(true);
  const std::string name = unique_name("taken");
  socket_listen_i* listener;
  ASSERT_EQ(pipe_listen(&handler, 0, name.c_str(), &listener), 0u);
  socket_listen_i* second = nullptr;
  EXPECT_EQ(pipe_listen(&handler, 0, name.c_str(), &second), werr::access_denied);
  EXPECT_EQ(second, nullptr);
  listener->stop();
  listener->release();
  EXPECT_TRUE(pin_wait(&handler.listener_done, nullptr, 10000));
}

TEST(Pipe, ConnectingNeedsAnExistingPipe) {
  os_handle_t h;
  EXPECT_EQ(pipe_connect("", &h), werr::invalid_parameter);
  EXPECT_EQ(pipe_connect(unique_name("missing").c_str(), &h), werr::file_not_found);
  EXPECT_EQ(h, kInvalidHandle);
  EXPECT_EQ(pipe_signal(nullptr, 1000, unique_name("missing").c_str(), 'x'), werr::file_not_found);
}

TEST(PipeName, BareNamesGoUnderThePipeDirectory) {
  struct {
    const char* name;
    uint32_t err;
    const char* full;
  } cases[] = {
      {"splash-1", 0, "\\\\.\\pipe\\splash-1"},
      {"\\\\.\\pipe\\zrl\\shell", 0, "\\\\.\\pipe\\zrl\\shell"},
      {"a/b", 0, "\\\\.\\pipe\\a\\b"},
      {"", werr::invalid_parameter, nullptr},
      {nullptr, werr::invalid_parameter, nullptr},
      {"\\\\", werr::invalid_name, nullptr},
  };
  for (const auto& c : cases) {
    kv_mp_c mp;
    char* full = nullptr;
    EXPECT_EQ(pipe_full_name(&mp, c.name, &full), c.err) << (c.name ? c.name : "(null)");
    if (c.full) {
      EXPECT_STREQ(full, c.full);
    }
  }
}

}  // namespace
