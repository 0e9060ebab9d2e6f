// Pipes and stream I/O: reads with minimum and maximum, end of data,
// timeouts and cancellation on pipe pairs (asynchronous and synchronous
// ends), blocking and asynchronous, and buffers the system cannot write to;
// the listener with concurrent clients, its stop and the one-byte
// signal; names and connection errors.
#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/alarm.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/pin.h"
#include "platform/file.h"
#include "platform/pipe_sys.h"
#include "platform/stream.h"

#ifdef _WIN32
#include "base/win32/windows_min.h"
#else
#include <pthread.h>
#include <sys/mman.h>
#endif

namespace {

// All bits set, used as the timeout wherever a wait must end only by data, end of stream or a
// cancel pin, never by time.
constexpr uint32_t kForever = 0xFFFFFFFF;

// Short sleeps let a read or an asynchronous operation start waiting before the next delivery or
// cancel arrives.
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

#ifdef _WIN32
// The thread id is widened to 64 bits so completion_t can compare a callback's thread with the
// test's own.
uint64_t this_thread() { return GetCurrentThreadId(); }
#else
// The pthread_t is converted to a number only so that two threads' values can be compared.
uint64_t this_thread() { return uint64_t(pthread_self()); }
#endif

// A page the process may read but not write.
class read_only_page_c {
 public:
#ifdef _WIN32
  // Commits one page with read-only protection, so the system fails any attempt to write received
  // data into it.
  read_only_page_c() : data_(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY)) {}
  ~read_only_page_c() { VirtualFree(data_, 0, MEM_RELEASE); }
#else
  // An anonymous private mapping with PROT_READ only gives the same read-only page on POSIX.
  read_only_page_c() : data_(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~read_only_page_c() { munmap(data_, kSize); }
#endif
  // A copy would release the same page a second time in its destructor.
  read_only_page_c(const read_only_page_c&) = delete;
  read_only_page_c& operator=(const read_only_page_c&) = delete;
  void* data() const { return data_; }

 private:
  // One page; the read in the test asks for at most 16 bytes of it.
  static constexpr size_t kSize = 4096;
  void* data_;
};

// Writes the whole text with a 5000 ms timeout and no cancel pin, and records any non-zero error
// as a test failure; it returns the count written.
size_t write_all(os_handle_t h, const char* text) {
  size_t done = 0;
  EXPECT_EQ(stream_write(h, nullptr, nullptr, 5000, text, strlen(text), &done), 0u);
  return done;
}

// A connected pipe pair whose ends are closed when it goes out of scope; `overlapped` chooses
// asynchronous or synchronous handles.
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
  // Clearing the handle keeps the destructor from closing the same client handle a second time.
  void close_client() {
    file_close(client);
    client = kInvalidHandle;
  }
};

// Both kinds of pair end: asynchronous handles and synchronous ones.
class StreamTest : public testing::TestWithParam<bool> {};
// Each StreamTest runs twice; the name generator adds Overlapped for true and Synchronous for
// false.
INSTANTIATE_TEST_SUITE_P(Ends, StreamTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& end) {
                           return end.param ? "Overlapped" : "Synchronous";
                         });

// The minimum is 4 and the writer sends 2 bytes, then 3 more 100 ms later, so the first delivery
// falls short; the read must wait for the second and then returns all 5 bytes, because the maximum
// of 100 allows more than the minimum.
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

// Three cases: 2 bytes then a close with a minimum of 4 gives broken_pipe; the same with a minimum
// of 2 succeeds because the minimum was met before the end; a write after the reading end is
// closed gives broken_pipe with nothing written.
TEST_P(StreamTest, EndOfDataIsAnErrorOnlyBeforeTheMinimum) {
  pair_t p(GetParam());
  write_all(p.client, "ab");
  p.close_client();
  char buf[100];
  size_t done = 0;
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, kForever, buf, 4, sizeof buf, &done),
            werr::broken_pipe);
  // The count reports the bytes actually read even when an error is returned.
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
  // `done` starts at 1, so the later check shows that the timeout path writes 0 into it.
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
  // Constructed already fired, so the read is aborted before it ever waits; the second read is
  // already waiting when another thread fires `later`.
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

// Where an asynchronous operation reports: its error, count and thread.
struct completion_t {
  kvsync_pin_c finished;
  // Starts non-zero, so the success checks fail unless the callback really stored 0.
  uint32_t err = 99;
  size_t count = 0;
  uint64_t thread = 0;

  // Matches the callback signature stream_read_async takes, with `arg` pointing at the
  // completion_t; `finished` is fired last so that a returning wait() sees every field set.
  static void done(void* arg, uint32_t err, size_t count) {
    auto* c = static_cast<completion_t*>(arg);
    c->err = err;
    c->count = count;
    c->thread = this_thread();
    c->finished.fire();
  }
  // Gives up after 10 s; false means the callback never ran.
  bool wait() { return pin_wait(&finished, nullptr, 10000); }
};

TEST_P(StreamTest, AsynchronousReadGoesOnUntilTheMinimumAcrossDeliveries) {
  pair_t p(GetParam());
  completion_t c;
  char buf[100];
  // The read is started before any data is written, so it must collect both deliveries itself.
  ASSERT_EQ(stream_read_async(p.server, nullptr, 10000, completion_t::done, &c, buf, 4, sizeof buf),
            0u);
  write_all(p.client, "ab");
  sleep_ms(100);
  write_all(p.client, "cde");
  ASSERT_TRUE(c.wait());
  EXPECT_EQ(c.err, 0u);
  ASSERT_EQ(c.count, 5u);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  // The completion must run on some thread other than the one that started the read.
  EXPECT_NE(c.thread, this_thread());
}

TEST_P(StreamTest, AsynchronousReadEndsAtItsTimeoutOrItsCancelPin) {
  pair_t p(GetParam());
  char buf[8];
  kvsync_pin_c fired(true);
  kvsync_pin_c later;
  const struct {
    pin_i* cancel;
    uint32_t timeout_ms;
    uint32_t err;
  } cases[] = {{nullptr, 300, werr::timeout},
               {&fired, kForever, werr::operation_aborted},
               {&later, kForever, werr::operation_aborted}};
  // All three cases reuse one pipe: an aborted or timed-out read must leave nothing pending that
  // would take the "z" read at the end.
  for (const auto& t : cases) {
    completion_t c;
    ASSERT_EQ(stream_read_async(p.server, t.cancel, t.timeout_ms, completion_t::done, &c, buf, 1,
                                sizeof buf),
              0u);
    // Only `later` has to be fired after the read is already pending.
    if (t.cancel == &later) {
      sleep_ms(100);
      later.fire();
    }
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.err, t.err);
    EXPECT_EQ(c.count, 0u);
  }
  // The pipe still works afterwards.
  write_all(p.client, "z");
  size_t done = 0;
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, 5000, buf, 1, sizeof buf, &done), 0u);
  EXPECT_EQ(done, 1u);
}

// More than the pipe holds: the write ends only as the read takes the data.
TEST_P(StreamTest, AsynchronousReadAndWriteOnTheTwoEndsRunTogether) {
  pair_t p(GetParam());
  std::vector<char> sent(1 << 20), received(sent.size());
  // i*7 repeats every 256 bytes; adding i/4096 makes each 4096-byte block differ, so a block
  // landing at the wrong offset fails the comparison.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = char(i * 7 + i / 4096);
  completion_t reader, writer;
  // The read's minimum and maximum are both the full size, so it completes only once every byte
  // has arrived; it is started before the write so that the waits below never wait on a write that
  // nothing drains.
  ASSERT_EQ(stream_read_async(p.server, nullptr, 10000, completion_t::done, &reader,
                              received.data(), received.size(), received.size()),
            0u);
  ASSERT_EQ(stream_write_async(p.client, nullptr, 10000, completion_t::done, &writer, sent.data(),
                               sent.size()),
            0u);
  ASSERT_TRUE(writer.wait());
  ASSERT_TRUE(reader.wait());
  EXPECT_EQ(writer.err, 0u);
  EXPECT_EQ(writer.count, sent.size());
  EXPECT_EQ(reader.err, 0u);
  EXPECT_EQ(reader.count, sent.size());
  EXPECT_TRUE(received == sent);
}

TEST_P(StreamTest, AReadIntoABufferThatCannotBeWrittenReportsNoAccess) {
  pair_t p(GetParam());
  write_all(p.client, "abc");
  read_only_page_c page;
  size_t done = 1;
  // Three bytes are waiting, yet the read must fail with noaccess and count 0 because the page
  // cannot be written.
  EXPECT_EQ(stream_read(p.server, nullptr, nullptr, 5000, page.data(), 1, 16, &done),
            werr::noaccess);
  EXPECT_EQ(done, 0u);
}

#ifdef _WIN32
// On handles whose calls complete on their own the alarm thread runs the
// operations: their completions come on that one thread.
TEST(Stream, OverlappedOperationsCompleteOnTheAlarmThread) {
  struct probe_t {
    alarm_rec_t rec;  // first: the callback finds the probe from it
    kvsync_pin_c* ran;
    uint64_t thread;
  };
  kvsync_pin_c ran;
  probe_t probe{{}, &ran, 0};
  // The alarm callback records the alarm thread's id and ends its record with alarm_done; the test
  // waits for it before using probe.thread.
  ASSERT_TRUE(alarm_arm(&probe.rec, [](alarm_rec_t* rec) {
    auto* self = reinterpret_cast<probe_t*>(rec);
    self->thread = this_thread();
    self->ran->fire();
    alarm_done(rec);
  }, 0));
  ASSERT_TRUE(pin_wait(&ran, nullptr, 10000));

  pair_t p(true);
  char buf[4];
  // Two reads in turn show that every completion, not only the first, comes on that same thread.
  for (const char* text : {"1", "2"}) {
    completion_t c;
    ASSERT_EQ(stream_read_async(p.server, nullptr, 10000, completion_t::done, &c, buf, 1, 1), 0u);
    write_all(p.client, text);
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.count, 1u);
    EXPECT_EQ(c.thread, probe.thread);
  }
}
#endif

// create|overwrite makes each run start from an empty file; after 10 bytes are written, the seek
// reports a size of 10, and the file is removed afterwards.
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
  // refs_ starts at 1, the reference held by the test's own object.
  void add_ref() override { refs_.fetch_add(1); }
  void release() override {
    // fetch_sub returns the old value, so 2 means the count has just dropped back to 1: a listener
    // that took one reference with add_ref has now given it back.
    if (refs_.fetch_sub(1) == 2) listener_done.fire();
  }
  // Checks both names, then writes 'G' or reads one byte into `received`, firing got_byte after
  // the read; it keeps the handle and clears *pipe to take it over.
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
    // kept_ is guarded because connected may be called for more than one connection, as in the
    // two-client test.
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
  // Looks in ntdll for an export named wine_get_version; only the taken-name test uses this, to
  // skip itself.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string unique_name(const char* what) {
  // Appending system_time keeps names from different runs and tests apart.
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
    // The counter is atomic because both client threads increment it.
    if (c == 'G') ++greeted;
    file_close(h);
  };
  std::thread a(client), b(client);
  a.join();
  b.join();
  EXPECT_EQ(greeted, 2);
  // The order is stop, then release the test's reference, then wait until the listener has given
  // back its reference to the handler.
  listener->stop();
  listener->release();
  EXPECT_TRUE(pin_wait(&handler.listener_done, nullptr, 10000));
}

TEST(Listener, StoppingAnIdleListenerWakesItsThreadAtOnceAndFreesTheName) {
  handler_c handler(true);
  const std::string name = unique_name("idle");
  socket_listen_i* listener;
  ASSERT_EQ(pipe_listen(&handler, 0, name.c_str(), &listener), 0u);
  // The check below shows that the listener has not released its handler before stop.
  sleep_ms(50);  // the accept thread is waiting by now
  EXPECT_FALSE(handler.listener_done.is_fired());
  listener->stop();
  // Stop alone must make the listener let go of its handler, even though the test still holds the
  // listener.
  EXPECT_TRUE(pin_wait(&handler.listener_done, nullptr, 10000));
  // Once its handler is let go the name is free, though the stopped
  // listener is still referenced.
  handler_c next(true);
  socket_listen_i* again = nullptr;
  EXPECT_EQ(pipe_listen(&next, 0, name.c_str(), &again), 0u);
  if (again) {
    again->stop();
    again->release();
    EXPECT_TRUE(pin_wait(&next.listener_done, nullptr, 10000));
  }
  listener->release();
}

TEST(Listener, SignalDeliversOneByte) {
  handler_c handler(false);
  const std::string name = unique_name("signal");
  socket_listen_i* listener;
  ASSERT_EQ(pipe_listen(&handler, listen_flag::everyone, name.c_str(), &listener), 0u);
  // The full path, with the pipe directory prefix, is passed here.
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
  // The second pipe_listen uses the same name and the same handler, and it must fail with
  // access_denied and leave `second` null.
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
  // `h` starts uninitialized, so this check shows a failed connect writes kInvalidHandle into it.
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
  // Bare names get the pipe directory prefix, full names pass unchanged, '/' becomes '\\', empty
  // and null names give invalid_parameter, and "\\\\" gives invalid_name; the full name is checked
  // only when one is expected.
  for (const auto& c : cases) {
    // Each case gets its own pool for the returned string.
    kv_mp_c mp;
    char* full = nullptr;
    EXPECT_EQ(pipe_full_name(&mp, c.name, &full), c.err) << (c.name ? c.name : "(null)");
    if (c.full) {
      EXPECT_STREQ(full, c.full);
    }
  }
}

}  // namespace
