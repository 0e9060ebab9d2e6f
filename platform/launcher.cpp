// The process launcher's portable part: configuration with its sticky error,
// the environment array, logon names, the program search and the command
// line. The system calls are in the backend's launcher files.
#include "platform/launcher.h"

#include <atomic>
#include <new>

#include "base/errors.h"
#include "base/lock.h"
#include "base/str.h"
#include "platform/cmdline_quote.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/full_path.h"
#include "platform/launcher_sys.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "platform/program_search.h"

namespace {

// Accept callback for program_search: a candidate counts only when file_exists succeeds and
// reports no directory, so any lookup error rejects it.
bool is_program(void*, const char* candidate) {
  bool directory = false;
  return file_exists(candidate, &directory) == werr::ok && !directory;
}

// The directory of the running executable; the separator that ends it is
// dropped except right after the root.
char* own_directory(malloc_i* mp) {
  const char* exe = mp_own_executable_path(mp);
  parsed_path_t info;
  // Null when the path is missing, unparsable or has no separator after its root (for example
  // "C:x.exe"), since no directory can be cut from it.
  if (!exe || path_parse(exe, &info) || info.dir_len == info.root_len) return nullptr;
  // Keeps the root's own separator only. For example, "C:\app\x.exe" has root_len 2 and dir_len 7,
  // so keep is 6 ("C:\app"), while "C:\x.exe" has dir_len 3, which is not above 3, so keep stays 3
  // ("C:\").
  const size_t keep = info.dir_len > info.root_len + 1 ? info.dir_len - 1 : info.dir_len;
  return mp_dup(mp, exe, keep);
}

// A value computed on first use, published with a compare-exchange and kept
// (with the pool it lives on) until the process exits.
template <typename T>
struct published_t {
  kv_mp_c mp;
  T* value = nullptr;
};

template <typename T>
T* publish_once(std::atomic<published_t<T>*>* slot, T* (*make)(malloc_i* mp)) {
  // The acquire load pairs with the acq_rel exchange, so a reader that sees the pointer also sees
  // the finished value.
  published_t<T>* current = slot->load(std::memory_order_acquire);
  if (current) return current->value;
  auto* fresh = new (std::nothrow) published_t<T>;
  // Several threads may build a value at once; only the first successful exchange publishes. A
  // failed exchange writes the winner's pointer into current.
  if (fresh && (fresh->value = make(&fresh->mp)) &&
      slot->compare_exchange_strong(current, fresh, std::memory_order_acq_rel))
    return fresh->value;
  // Deleting the holder frees its pool with any partial value. When make fails and nobody has
  // published, current is still null, so null is returned and the next call tries again.
  delete fresh;  // failed, or another thread published first
  return current ? current->value : nullptr;
}

char* read_current_directory(malloc_i* mp) {
  char* dir = nullptr;
  return path_full(mp, nullptr, ".", &dir) ? nullptr : dir;
}

const char* first_current_directory() {
  // Published once, so the program search keeps the directory from the first call even if the
  // process changes directory later.
  static std::atomic<published_t<char>*> published{nullptr};
  return publish_once(&published, read_current_directory);
}

const char* const* process_environment() {
  static std::atomic<published_t<char*>*> published{nullptr};
  // One snapshot serves both the search's PATH fallback and the seed of a launcher's own
  // environment.
  return publish_once(&published, launcher_read_environment);
}

// argv with its first element replaced by the found program.
const char** with_program(malloc_i* mp, const char* const* argv, const char* program) {
  // start has already rejected an empty vector, so n is at least 1 here.
  size_t n = 0;
  while (argv[n]) ++n;
  // Only the pointer array is new; the argument strings stay the caller's, and the array lives on
  // the launcher's pool.
  auto* copy = static_cast<const char**>(mp->alloc((n + 1) * sizeof(char*)));
  if (!copy) return nullptr;
  copy[0] = program;
  for (size_t i = 1; i < n; ++i) copy[i] = argv[i];
  return copy;
}

class launcher_c final : public process_launcher_i {
 public:
  void add_ref() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    // acq_rel makes every other owner's writes visible to the last releaser before it destroys the
    // object. The child keeps running.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    close_slots();
    if (process_ != kInvalidHandle) launcher_close_process(process_, ended_);
    // The password is wiped before the pool holding it goes away.
    if (password_) str_wipe(password_);
    delete this;
  }
  void set_no_window() override { no_window_ = true; }
  void set_detached() override { detached_ = true; }
  void set_environment(const char* const* strings) override {
    if (!error_) env_assign(&mp_, &env_, strings);
  }
  void set_environment_variable(const char* name, const char* value) override {
    if (error_) return;
    // The first single-variable change copies the process environment, so the child differs from
    // it only in the variables that are set.
    if (!env_.items) env_assign(&mp_, &env_, process_environment());
    env_set(&mp_, &env_, name, value);
  }
  void set_working_directory(const char* path) override;
  void set_std_input(os_handle_t h) override { set_std(std_stream::input, h); }
  void set_std_output(os_handle_t h) override { set_std(std_stream::output, h); }
  void set_std_error(os_handle_t h) override { set_std(std_stream::error, h); }
  void set_logon(const char* user, const char* password) override;
  uint32_t start(const char* const* argv) override;
  uint32_t process_id() override { return pid_; }
  void terminate() override {
    if (process_ != kInvalidHandle && !ended_) launcher_terminate(process_);
  }
  bool wait(pin_i* cancel, uint32_t timeout_ms) override;
  uint32_t wait_exit_code() override {
    // Returns 0 when nothing was started, because wait reports true at once.
    wait(nullptr, kWaitForever);
    return exit_code_;
  }

 private:
  void set_std(std_stream which, os_handle_t h);
  void split_user(const char* user);
  uint32_t find_program(const char* name, char** found);
  void spawn(const char* const* argv);
  void close_slots() {
    for (os_handle_t& slot : std_) {
      if (slot != kInvalidHandle) file_close(slot);
      slot = kInvalidHandle;
    }
  }

  // The creator holds the first reference.
  std::atomic<uint32_t> refs_{1};
  // Owns every string the launcher keeps; start treats any failed allocation on it as out of
  // memory.
  kv_mp_c mp_;
  // Sticky: the first non-zero code is kept and every setter then returns early.
  uint32_t error_ = 0;
  bool no_window_ = false;
  bool detached_ = false;
  env_array_t env_;
  char* working_dir_ = nullptr;
  char* domain_ = nullptr;
  char* user_ = nullptr;
  char* password_ = nullptr;
  // Indexed by std_stream (input, output, error); each slot holds a duplicate owned by the
  // launcher.
  os_handle_t std_[3] = {kInvalidHandle, kInvalidHandle, kInvalidHandle};
  os_handle_t process_ = kInvalidHandle;
  uint32_t pid_ = 0;
  uint32_t exit_code_ = 0;
  bool ended_ = false;
};

void launcher_c::set_working_directory(const char* path) {
  if (error_) return;
  // Cleared first, so an empty path goes back to the caller's directory.
  working_dir_ = nullptr;
  if (str_is_empty(path)) return;
  if (path_full(&mp_, nullptr, path, &working_dir_)) {
    working_dir_ = nullptr;
    error_ = werr::invalid_parameter;
  }
}

void launcher_c::set_std(std_stream which, os_handle_t h) {
  if (error_) return;
  os_handle_t& slot = std_[static_cast<int>(which)];
  // The old duplicate is closed first so that repeated calls do not leak it.
  if (slot != kInvalidHandle) file_close(slot);
  slot = kInvalidHandle;
  if (h == 0 || h == kInvalidHandle) return;
  const uint32_t err = launcher_duplicate(h, &slot);
  // A process without that standard handle passes it on as it is: not an error.
  if (err && h != std_handle(which)) error_ = err;
}

void launcher_c::set_logon(const char* user, const char* password) {
  if (error_) return;
  // The previous password is wiped before it is dropped, and all three logon fields are reset.
  if (password_) str_wipe(password_);
  domain_ = user_ = password_ = nullptr;
  if (str_is_empty(user)) {
    if (!str_is_empty(password)) error_ = werr::invalid_parameter;
    return;
  }
  split_user(user);
  // A user with no password gets an empty one.
  password_ = mp_dup(&mp_, password ? password : "");
}

// "domain\user" (or "domain/user"), "user@domain", or a bare user of this
// computer ("." when its name is unknown).
void launcher_c::split_user(const char* user) {
  // The separator forms win over '@': "corp\bob" gives domain "corp" and user "bob", "bob@corp"
  // gives user "bob" and domain "corp", and "a/b@c" gives domain "a" and user "b@c".
  const char* sep = str_find_char(user, '\\');
  if (!sep) sep = str_find_char(user, '/');
  if (sep) {
    domain_ = mp_dup(&mp_, user, static_cast<size_t>(sep - user));
    user_ = mp_dup(&mp_, sep + 1);
    return;
  }
  if ((sep = str_find_char(user, '@'))) {
    user_ = mp_dup(&mp_, user, static_cast<size_t>(sep - user));
    domain_ = mp_dup(&mp_, sep + 1);
    return;
  }
  user_ = mp_dup(&mp_, user);
  domain_ = launcher_computer_name(&mp_);
  if (!domain_) domain_ = mp_dup(&mp_, ".");
}

uint32_t launcher_c::find_program(const char* name, char** found) {
  program_search_t s;
  s.base_dir = own_directory(&mp_);
  s.current_dir = first_current_directory();
  // Null unless an environment was set; the search then uses the process's PATH.
  s.own_env = env_.items;
  s.process_env = process_environment();
  s.extension_rules = kExtensionRules;
  s.list_separator = kPathListSeparator;
  s.accept = is_program;
  return program_search(&mp_, &s, name, found);
}

uint32_t launcher_c::start(const char* const* argv) {
  char* program = nullptr;
  // Each later step runs only while error_ is zero, so the first failure skips the rest.
  if (!error_ && (!argv || str_is_empty(argv[0]))) error_ = werr::file_not_found;
  if (!error_) error_ = find_program(argv[0], &program);
  const char** found_argv = error_ ? nullptr : with_program(&mp_, argv, program);
  // Also catches allocations on mp_ that failed silently earlier, in setters or in with_program.
  if (!error_ && mp_.failure_count()) error_ = werr::out_of_memory;
  if (!error_) spawn(found_argv);
  // The slots are closed whether or not the child started, so the caller's handles are consumed
  // either way.
  close_slots();
  return error_;
}

void launcher_c::spawn(const char* const* argv) {
  spawn_request_t req;
  req.argv = argv;
  req.command_line = mp_quote_command_line(&mp_, argv);
  req.env = env_.items;
  req.working_dir = working_dir_;
  req.domain = domain_;
  req.user = user_;
  req.password = password_;
  req.no_window = no_window_;
  req.detached = detached_;
  req.std_slots = std_;
  spawned_t out;
  // Checked again because quoting the command line allocates on the pool.
  error_ = mp_.failure_count() ? werr::out_of_memory : launcher_spawn(&req, &out);
  if (error_) return;
  // The handle and id are stored only on success, so process_id stays 0 after a failure.
  process_ = out.process;
  pid_ = out.id;
}

bool launcher_c::wait(pin_i* cancel, uint32_t timeout_ms) {
  // Once the end has been seen, later waits return at once with the stored exit code.
  if (ended_ || process_ == kInvalidHandle) return true;
  ended_ = launcher_wait(process_, cancel, timeout_ms, &exit_code_);
  return ended_;
}

}  // namespace

uint32_t create_process_launcher(process_launcher_i** out) {
  *out = new (std::nothrow) launcher_c;
  return *out ? werr::ok : werr::out_of_memory;
}
