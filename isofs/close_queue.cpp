#include "isofs/close_queue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/clock.h"
#include "base/errors.h"
#include "base/worker_pool.h"
#include "platform/file.h"

// One request; the path's bytes follow the record in the same allocation.
struct CloseQueue::node_t {
  node_t* next;
  os_handle_t handle;
  char path[1];
};

namespace {
constexpr uint32_t kBackPressureSleepMs = 10;

// Opens the file again and reads its first byte, so that the file is known
// to be readable by the time the request counts as done.
void read_back(const char* path) {
  os_handle_t h = kInvalidHandle;
  if (file_open(path, file_flag::read_data, &h) != werr::ok) return;
  char byte;
  file_read_at(h, 0, &byte, 1, nullptr);
  file_close(h);
}
}  // namespace

uint32_t CloseQueue::create(bool keep_paths, CloseQueue** out) {
  *out = new (std::nothrow) CloseQueue(keep_paths);
  return *out ? werr::ok : werr::out_of_memory;
}

void CloseQueue::destroy() {
  drain();
  // The last worker fires the idle pin while it still holds the lock; once
  // the lock is free again no worker touches the queue any more.
  lock_.lock();
  lock_.unlock();
  delete this;
}

void CloseQueue::queue_close(os_handle_t handle, const char* path) {
  const size_t len = keep_paths_ && path ? std::strlen(path) : 0;
  auto* node = static_cast<node_t*>(std::malloc(sizeof(node_t) + len));
  if (!node) {
    file_close(handle);
    return;
  }
  node->next = nullptr;
  node->handle = handle;
  std::memcpy(node->path, path ? path : "", len);
  node->path[len] = 0;

  lock_.lock();
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  queued_.fetch_add(1, std::memory_order_relaxed);
  const bool start = workers_ < kMaxWorkers;
  if (start) add_worker_locked();
  lock_.unlock();

  // Without a pool thread the producer closes the queue's handles itself
  // rather than leave them to a worker that never comes.
  if (start && !run_on_worker(worker, this)) work();
  while (queued() > kMaxQueued) delay_ms(kBackPressureSleepMs);
}

void CloseQueue::drain() {
  lock_.lock();
  add_worker_locked();
  lock_.unlock();
  work();
  pin_wait(&idle_, nullptr, kWaitForever);
}

void CloseQueue::add_worker_locked() {
  // The idle pin is fired while no worker runs: the first worker clears it.
  if (workers_++ == 0) idle_.pulse();
}

void CloseQueue::worker(void* self) { static_cast<CloseQueue*>(self)->work(); }

void CloseQueue::work() {
  lock_.lock();
  while (node_t* node = head_) {
    head_ = node->next;
    if (!head_) tail_ = nullptr;
    queued_.fetch_sub(1, std::memory_order_relaxed);
    lock_.unlock();
    file_close(node->handle);
    if (node->path[0]) read_back(node->path);
    std::free(node);
    lock_.lock();
  }
  // Fired under the lock, so a drain that saw a running worker cannot miss it.
  if (--workers_ == 0) idle_.fire();
  lock_.unlock();
}
