// The close queue: every handle queued before a drain is closed when it
// returns, destroying drains, at most five workers run, and the producer
// waits while more than 1000 requests wait.
#include "isofs/close_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "tests/platform/file_scratch.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A handle whose closing the test can see from outside.
#ifdef _WIN32
// A file written with the extraction's flags keeps other writers out until
// its handle is closed.
struct Probe {
  std::string path;
  os_handle_t handle = kInvalidHandle;
  explicit Probe(const std::string& p) : path(p) { EXPECT_EQ(0u, file_open(p.c_str(), file_flag::extract, &handle)); }
  bool closed() const {
    os_handle_t h;
    if (file_open(path.c_str(), file_flag::write_data, &h)) return false;
    file_close(h);
    return true;
  }
  void cleanup() const {}
};
#else
// The write end of a pipe: the read end sees the end of the data once it is
// closed.
struct Probe {
  std::string path;
  os_handle_t handle = kInvalidHandle;
  int read_end = -1;
  explicit Probe(const std::string& p) : path(p) {
    int ends[2];
    EXPECT_EQ(0, pipe(ends));
    read_end = ends[0];
    handle = ends[1];
  }
  bool closed() const {
    char c;
    return read(read_end, &c, 1) == 0;
  }
  void cleanup() const { close(read_end); }
};
#endif

class CloseQueueTest : public FileScratch {};

// Draining and destroying both wait for every queued handle, whether or not
// paths are kept.
TEST_F(CloseQueueTest, DrainAndDestroyCloseEveryHandle) {
  struct Case {
    bool keep_paths;
    bool destroy;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "keep_paths " << c.keep_paths << " destroy " << c.destroy);
    CloseQueue* queue = nullptr;
    ASSERT_EQ(0u, CloseQueue::create(c.keep_paths, &queue));
    std::vector<Probe> probes;
    for (int i = 0; i < 150; ++i) probes.emplace_back(at("f" + std::to_string(i)));
    for (const Probe& p : probes) queue->queue_close(p.handle, p.path.c_str());
    queue->queue_close(kInvalidHandle, at("never made").c_str());
    if (c.destroy) {
      queue->destroy();
    } else {
      queue->drain();
      EXPECT_EQ(0, queue->queued());
    }
    size_t open = 0;
    for (const Probe& p : probes) open += !p.closed();
    EXPECT_EQ(0u, open);
    for (const Probe& p : probes) p.cleanup();
    if (!c.destroy) queue->destroy();
  }
}

#ifndef _WIN32
// Opening a FIFO for reading blocks until a writer comes, which holds every
// worker in its read-back: the queue fills, five requests sit in the
// workers, and the producer stops after the 1006th request, with 1001
// waiting. Some handles are probes, closed by the time the drain returns.
TEST_F(CloseQueueTest, ProducerWaitsWhileMoreThan1000Wait) {
  const std::string fifo = rel("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  CloseQueue* queue = nullptr;
  ASSERT_EQ(0u, CloseQueue::create(true, &queue));

  constexpr int kRequests = 5000;
  std::vector<Probe> probes;
  for (int i = 0; i < kRequests / 50; ++i) probes.emplace_back(fifo);
  std::atomic<int> returned{0};
  std::thread producer([&] {
    for (int i = 0; i < kRequests; ++i) {
      queue->queue_close(i % 50 == 0 ? probes[size_t(i / 50)].handle : kInvalidHandle, at("fifo").c_str());
      returned.fetch_add(1);
    }
  });

  // Watch the count until the producer stops where it should, then make
  // sure it stays there.
  int most = 0;
  for (int i = 0; i < 3000 && !(returned.load() == 1005 && queue->queued() == 1001); ++i) {
    most = std::max(most, queue->queued());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  most = std::max(most, queue->queued());
  EXPECT_EQ(1005, returned.load());
  EXPECT_EQ(1001, queue->queued());
  EXPECT_LE(most, 1001);

  // A writer that stays lets every read-back open at once.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  producer.join();
  queue->drain();
  EXPECT_EQ(0, queue->queued());
  size_t open_probes = 0;
  for (const Probe& p : probes) open_probes += !p.closed();
  EXPECT_EQ(0u, open_probes);
  queue->destroy();
  close(writer);
  for (const Probe& p : probes) p.cleanup();
}

// Without kept paths nothing is opened again, so a FIFO path never blocks
// the workers and the producer never waits for long.
TEST_F(CloseQueueTest, PathsNotKeptAreNotReadBack) {
  const std::string fifo = rel("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  CloseQueue* queue = nullptr;
  ASSERT_EQ(0u, CloseQueue::create(false, &queue));
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < 3000; ++i) queue->queue_close(kInvalidHandle, at("fifo").c_str());
    queue->drain();
    done = true;
  });
  for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load());
  const int writer = done ? -1 : open(fifo.c_str(), O_WRONLY);  // frees blocked workers
  producer.join();
  if (writer >= 0) close(writer);
  queue->destroy();
}
#endif

}  // namespace
