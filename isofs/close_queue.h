// Closing the handles of extracted files off the extracting thread. Closing
// a freshly written file can take long (the system may flush or scan it), so
// the extraction hands each handle to this queue and goes on; up to five
// pool workers close them in the background, and the owner drains the queue
// before anything may rely on the files being complete.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/lock.h"
#include "base/pin.h"
#include "platform/handle.h"

class CloseQueue {
 public:
  // Workers the queue starts at most; more concurrent requests wait for them.
  static constexpr int32_t kMaxWorkers = 5;
  // The producer sleeps in 10 ms steps while more requests than this wait.
  static constexpr int32_t kMaxQueued = 1000;

  // With keep_paths, each closed file is opened once more and its first
  // byte read before its request counts as done, so that a drain returns
  // only when the files can really be read. Errors: 0, 14.
  static uint32_t create(bool keep_paths, CloseQueue** out);

  // Drains the queue, then frees it.
  void destroy();
  // Takes over handle (an invalid one is allowed and closing it does
  // nothing) and the path of its file. When no request record can be had,
  // the handle is closed here at once.
  void queue_close(os_handle_t handle, const char* path);
  // Returns once every handle queued before the call has been closed (and,
  // with kept paths, read back); helps with the closing meanwhile.
  void drain();

  // Requests waiting now, a snapshot.
  int32_t queued() const { return queued_.load(std::memory_order_relaxed); }

 private:
  struct node_t;
  explicit CloseQueue(bool keep_paths) : keep_paths_(keep_paths) {}
  ~CloseQueue() = default;

  static void worker(void* self);
  void work();
  void add_worker_locked();

  const bool keep_paths_;
  kv_lock_c lock_;  // guards the list and both counts
  node_t* head_ = nullptr;
  node_t* tail_ = nullptr;
  std::atomic<int32_t> queued_{0};
  int32_t workers_ = 0;
  // Fired exactly while no worker runs; both changes happen under the lock.
  kvsync_pin_c idle_{true};
};
