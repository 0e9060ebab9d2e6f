// The splash: a picture shown while the stub prepares and starts the
// packaged program. It closes when the program connects to the splash pipe
// (whose name the program finds in DIRIRO_SPLASH_SOCK), when the display
// time has passed, or at the latest when the run ends.
//
// Two counts keep it alive. The object reference count starts at 2 (the
// creator's, and the one the creator's use stands on); the splash thread
// and the display-time thread each hold one more while they run. The use
// count of the connection-handler interface (add_ref/release) starts at 1,
// the creator's use; the pipe listener holds one more while it runs. The
// first use taken while no use is held adds an object reference; the last
// use given back closes the splash and drops that reference. The creator
// gives up its use once the program has started, closes the splash at the
// end, waits until finished() and then drops its reference.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/pin.h"
#include "base/pool.h"
#include "platform/pipe.h"

struct splash_config_t {
  const char* socket_name = "";  // the pipe the launched program may connect to
  const void* picture = nullptr;  // the "splash" FILE resource; null when absent
  size_t picture_size = 0;
  // Milliseconds after which the splash closes by itself; a negative value
  // never elapses. 0: no display time, no pipe listener, and the splash
  // thread waits 400 ms before it shows the splash.
  int32_t splash_time = 0;
  const char* title = nullptr;  // null or empty: "Extracting"
};

class SplashDialog final : public socket_connect_i {
 public:
  // With a picture and a non-zero splash time the pipe listener (on the
  // socket name) and the display-time thread start here; a listener that
  // cannot start leaves the display time in force. Null only when memory
  // is exhausted.
  static SplashDialog* create(const splash_config_t& config);
  SplashDialog(const SplashDialog&) = delete;
  SplashDialog& operator=(const SplashDialog&) = delete;

  void add_reference();
  // The last reference frees the splash.
  void drop_reference();

  // The use count of the connection-handler interface.
  void add_ref() override;
  void release() override;
  // Any client closes the splash; nothing is read or written.
  void connected(pin_i* stop, const char* local, const char* remote, os_handle_t* pipe) override;

  // Runs its steps once, from any thread: marks the splash closing, stops
  // and releases the pipe listener, fires the closed pin.
  void close();
  // Shows the splash modally and returns when it ends.
  void run();
  // Starts the splash thread, which holds a reference while it runs: it
  // waits 400 ms first when the splash time is 0 (cut short by close),
  // runs the splash, clears the showing flag and drops its reference.
  // False when the thread could not start.
  bool start_thread();

  // True once no use is left (the listener has stopped) and the splash is
  // not showing: the creator may then drop its reference.
  bool finished() const;
  bool closing() const { return closing_.load(); }
  bool showing() const { return showing_.load(); }
  uint32_t use_count() const { return uses_.load(); }
  uint32_t reference_count() const { return refs_.load(); }
  pin_i* closed_pin() { return &pin_; }
  // What the window shows: its title and the picture to decode.
  const char* title() const { return title_; }
  const void* picture() const { return picture_; }
  size_t picture_size() const { return picture_size_; }

 private:
  SplashDialog() = default;
  ~SplashDialog() = default;
  void start_display_time();
  void stop_listener();
  static void display_time_main(void* arg);
  static void splash_main(void* arg);

  std::atomic<uint32_t> refs_{2};
  std::atomic<uint32_t> uses_{1};
  std::atomic<bool> closing_{false};
  std::atomic<bool> showing_{false};
  kvsync_pin_c pin_;  // fired when the splash closes
  std::atomic<socket_listen_i*> listener_{nullptr};
  kv_mp_c mp_;  // the copies of the names
  const char* socket_name_ = nullptr;
  const char* title_ = nullptr;
  const void* picture_ = nullptr;
  size_t picture_size_ = 0;
  int32_t splash_time_ = 0;
};
