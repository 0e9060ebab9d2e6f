// The splash's counts, its closing, its pipe listener and its two threads.
#include "gui/splash.h"

#include <new>

#include "base/str.h"
#include "base/thread.h"

namespace {
constexpr uint32_t kUntimedDelayMs = 400;  // without a display time the splash appears this late
constexpr const char* kDefaultTitle = "Extracting";

// The waits of the splash's threads also end when the process begins to
// exit, so that the exit sequence can reap them.
pin_i* exit_pin() { return process_pin(pin_index::exit_begins); }
}  // namespace

SplashDialog* SplashDialog::create(const splash_config_t& config) {
  auto* splash = new (std::nothrow) SplashDialog;
  if (!splash) return nullptr;
  const char* title = config.title && *config.title ? config.title : kDefaultTitle;
  splash->socket_name_ = mp_dup(&splash->mp_, config.socket_name ? config.socket_name : "");
  splash->title_ = mp_dup(&splash->mp_, title);
  if (!splash->socket_name_ || !splash->title_) {
    delete splash;
    return nullptr;
  }
  splash->picture_ = config.picture;
  splash->picture_size_ = config.picture_size;
  splash->splash_time_ = config.splash_time;
  if (splash->picture_ && splash->splash_time_ != 0) splash->start_display_time();
  return splash;
}

void SplashDialog::start_display_time() {
  socket_listen_i* listener = nullptr;
  if (pipe_listen(this, listen_flag::process_user, socket_name_, &listener) == 0) {
    listener_.store(listener);
    // A client may have connected, and closed the splash, before the
    // listener was stored: the close then found nothing to stop.
    if (closing_.load()) stop_listener();
  }
  add_reference();
  if (!thread_start(display_time_main, this)) drop_reference();
}

void SplashDialog::display_time_main(void* arg) {
  auto* self = static_cast<SplashDialog*>(arg);
  pin_wait(&self->pin_, exit_pin(), uint32_t(self->splash_time_));
  self->close();
  self->drop_reference();
}

void SplashDialog::add_reference() { refs_.fetch_add(1, std::memory_order_relaxed); }

void SplashDialog::drop_reference() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void SplashDialog::add_ref() {
  if (uses_.fetch_add(1, std::memory_order_acq_rel) == 0) add_reference();
}

void SplashDialog::release() {
  if (uses_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  close();
  drop_reference();
}

void SplashDialog::connected(pin_i*, const char*, const char*, os_handle_t*) { close(); }

void SplashDialog::close() {
  bool expected = false;
  if (!closing_.compare_exchange_strong(expected, true)) return;
  // The window, once there is one, is asked to close here by a posted
  // message; the splash has none yet.
  stop_listener();
  pin_.fire();
}

void SplashDialog::stop_listener() {
  if (socket_listen_i* listener = listener_.exchange(nullptr)) {
    listener->stop();
    listener->release();
  }
}

// Stands in for the modal dialog: there is no splash window yet, so the
// dialog ends at once.
void SplashDialog::run() {}

bool SplashDialog::start_thread() {
  add_reference();
  if (thread_start(splash_main, this)) return true;
  drop_reference();
  return false;
}

void SplashDialog::splash_main(void* arg) {
  auto* self = static_cast<SplashDialog*>(arg);
  if (self->splash_time_ == 0) pin_wait(&self->pin_, exit_pin(), kUntimedDelayMs);
  self->run();
  self->showing_.store(false);
  self->drop_reference();
}

bool SplashDialog::finished() const { return uses_.load() == 0 && !showing_.load(); }
