// The mount client against a stand-in for the kernel extension. This test
// program brings its own device layer: its zrl_device_open and
// zrl_device_control take the place of the system's at link time, answer
// as the extension does and record what they were sent. The extension's
// user-session part is a listener on the signal socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/pin.h"
#include "crypto/digest.h"
#include "fsp/mount/control_device.h"
#include "fsp/mount/device.h"
#include "fsp/mount/ensure_started.h"
#include "fsp/mount/zrl_mount.h"
#include "platform/file.h"
#include "platform/pipe.h"
#include "platform/stream.h"

namespace {

using bytes_t = std::vector<uint8_t>;
constexpr uint32_t kForever = 0xFFFFFFFF;
constexpr int32_t kControlBase = 0x40;
constexpr int32_t kPinBase = 0x10;
constexpr const char* kPinDevice = "com.tarvikos.ipcpin";

// What the stand-in answers and what reached it.
struct fake_extension_t {
  std::mutex lock;
  uint32_t version = 12, oldest = 10;
  bool hold_create = false;  // a creation waits to be cancelled
  uint32_t create_result = 0;
  bytes_t info;  // the mount information record
  std::map<os_handle_t, std::string> devices;
  std::vector<uint32_t> ops;  // operations on the control device
  std::vector<size_t> info_sizes;
  bytes_t record;
  bytes_t token;  // signalled on the pin device
  kvsync_pin_c* create_pending = nullptr;
  kvsync_pin_c* abandon = nullptr;
};
fake_extension_t* g_fake = nullptr;
std::atomic<int> g_next_file{0};

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t identify(const std::string& device, void* out, size_t* returned) {
  auto* b = static_cast<uint8_t*>(out);
  const std::string asked(reinterpret_cast<char*>(b + kZrlInterfaceNameOffset));
  const bool pin = device == kPinDevice;
  if (asked != (pin ? kPinDevice : kZrlControlInterface.name)) return werr::not_supported;
  put32(b, pin ? 1 : g_fake->version);
  put32(b + 4, pin ? 1 : g_fake->oldest);
  put32(b + 8, static_cast<uint32_t>(pin ? kPinBase : kControlBase));
  *returned = kZrlIdentifySize;
  return 0;
}

uint32_t create_mount(const void* in, size_t in_size) {
  pin_i* abandon;
  {
    std::lock_guard<std::mutex> hold(g_fake->lock);
    const auto* bytes = static_cast<const uint8_t*>(in);
    g_fake->record.assign(bytes, bytes + in_size);
    if (!g_fake->hold_create) return g_fake->create_result;
    abandon = g_fake->abandon;
  }
  g_fake->create_pending->fire();
  pin_wait(abandon, nullptr, kForever);
  return werr::cancelled;
}

uint32_t mount_info(void* out, size_t out_size, size_t* returned) {
  std::lock_guard<std::mutex> hold(g_fake->lock);
  g_fake->info_sizes.push_back(out_size);
  *returned = std::min(out_size, g_fake->info.size());
  memcpy(out, g_fake->info.data(), *returned);
  return 0;
}

uint32_t control_op(uint32_t op, const void* in, size_t in_size, void* out, size_t out_size,
                    size_t* returned) {
  {
    std::lock_guard<std::mutex> hold(g_fake->lock);
    g_fake->ops.push_back(op);
  }
  switch (op) {
    case zrl_op::start_check:
      return 0;
    case zrl_op::create_mount:
      return out_size == 8 ? create_mount(in, in_size) : werr::invalid_parameter;
    case zrl_op::cancel:
      g_fake->abandon->fire();
      return 0;
    case zrl_op::mount_info:
      return mount_info(out, out_size, returned);
    default:
      return werr::invalid_function;
  }
}

uint32_t pin_op(uint32_t op, const void* in, size_t in_size) {
  if (op != zrl_op::signal_pin || in_size != 32) return werr::invalid_function;
  {
    std::lock_guard<std::mutex> hold(g_fake->lock);
    g_fake->token.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + 32);
  }
  return 0;
}

}  // namespace

// The stand-in's devices are files of the test's own, so that closing them
// is a real close.
uint32_t zrl_device_open(const char* name, os_handle_t* out) {
  *out = kInvalidHandle;
  if (strcmp(name, zrl_control_device_name()) != 0 && strcmp(name, kPinDevice) != 0)
    return werr::file_not_found;
  const std::string path = "fake_device_" + std::to_string(g_next_file++);
  const uint32_t err = file_open(path.c_str(), file_flag::create | file_flag::read_data, out);
  if (!err) {
    std::lock_guard<std::mutex> hold(g_fake->lock);
    g_fake->devices[*out] = name;
  }
  return err;
}

uint32_t zrl_device_control(os_handle_t h, uint32_t code, const void* in, size_t in_size,
                            void* out, size_t out_size, size_t* returned) {
  size_t ignored;
  if (!returned) returned = &ignored;
  *returned = 0;
  std::string device;
  {
    std::lock_guard<std::mutex> hold(g_fake->lock);
    auto it = g_fake->devices.find(h);
    if (it == g_fake->devices.end()) return werr::invalid_handle;
    device = it->second;
  }
  if (code == kZrlIdentifyCode)
    return in_size == kZrlIdentifySize && out_size == kZrlIdentifySize
               ? identify(device, out, returned)
               : werr::invalid_parameter;
  const bool pin = device == kPinDevice;
  const uint32_t function = (code >> 2) & 0xFFF;
  const uint32_t op = function - 0x800 - static_cast<uint32_t>(pin ? kPinBase : kControlBase);
  return pin ? pin_op(op, in, in_size) : control_op(op, in, in_size, out, out_size, returned);
}

namespace {

// The extension's user-session part: takes one byte per connection. One
// listener serves the whole suite: a listener's name is given back only
// some time after it lets go of its handler.
class session_part_c final : public socket_connect_i {
 public:
  void add_ref() override { ++refs_; }
  void release() override {
    if (--refs_ == 0) released.fire();
  }
  void connected(pin_i*, const char*, const char*, os_handle_t* pipe) override {
    uint8_t byte = 0;
    size_t done = 0;
    stream_read(*pipe, nullptr, nullptr, 5000, &byte, 1, 1, &done);
    std::lock_guard<std::mutex> hold(lock_);
    received_.push_back(byte);
    got_byte_.notify_all();
  }
  // Waits for a byte after the first `seen`; 0 when none came.
  uint8_t byte_after(size_t seen) {
    std::unique_lock<std::mutex> hold(lock_);
    got_byte_.wait_for(hold, std::chrono::seconds(10), [&] { return received_.size() > seen; });
    return received_.size() > seen ? received_[seen] : 0;
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_.size();
  }
  kvsync_pin_c released;  // the listener has let go

 private:
  std::atomic<int> refs_{1};
  std::mutex lock_;
  std::condition_variable got_byte_;
  std::vector<uint8_t> received_;
};

session_part_c* g_session = nullptr;
socket_listen_i* g_listener = nullptr;

class FakeExtension : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_session = new session_part_c;
    kv_mp_c mp;
    ASSERT_EQ(pipe_listen(g_session, listen_flag::process_user, zrl_signal_socket_name(&mp),
                          &g_listener),
              0u);
  }
  static void TearDownTestSuite() {
    if (g_listener) {
      g_listener->stop();
      g_listener->release();
      g_listener = nullptr;
    }
    g_session->release();
    EXPECT_TRUE(pin_wait(&g_session->released, nullptr, 10000));
    delete g_session;
    g_session = nullptr;
  }
  void SetUp() override {
    g_fake = &fake_;
    fake_.create_pending = &create_pending_;
    fake_.abandon = &abandon_;
  }

  fake_extension_t fake_;
  kvsync_pin_c create_pending_;
  kvsync_pin_c abandon_;
};

TEST_F(FakeExtension, EnsureStartedChecksAndSignalsTheSession) {
  const size_t seen = g_session->count();
  EXPECT_EQ(zrl_ensure_started(nullptr), 0u);
  EXPECT_EQ(fake_.ops, std::vector<uint32_t>{zrl_op::start_check});
  EXPECT_EQ(g_session->byte_after(seen), 3);
}

zrl_mount_options_t options_for(pin_i* cancel) {
  zrl_mount_options_t o;
  o.flags = 0xE4050;
  o.cancel = cancel;
  o.channel = 0x77;
  o.texts[zrl_text::mount_name] = "Strix-0001";
  return o;
}

TEST_F(FakeExtension, MountAndItsInformation) {
  kvsync_pin_c cancel;
  const zrl_mount_options_t o = options_for(&cancel);
  os_handle_t control = kInvalidHandle;
  ASSERT_EQ(zrl_create_mount(&control, &o), 0u);
  EXPECT_NE(control, kInvalidHandle);
  EXPECT_EQ(fake_.ops, (std::vector<uint32_t>{zrl_op::start_check, zrl_op::create_mount}));
  ASSERT_EQ(fake_.record.size(), 115u);
  EXPECT_EQ(fake_.record[8], 0x77);
  EXPECT_EQ(fake_.record[64], 2);  // the first byte of a pin's public identifier
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&fake_.record[96])), "Strix-0001");

  // A record larger than the first answer buffer is asked for again.
  fake_.info.assign(0x9000, 0);
  put32(&fake_.info[0], 0x9000);
  put32(&fake_.info[8], 41);
  memcpy(&fake_.info[64], "Strix\0\0M:\\mnt", 14);
  zrl_mount_info_t info;
  ASSERT_EQ(zrl_query_mount_info(control, &info), 0u);
  EXPECT_EQ(fake_.info_sizes, (std::vector<size_t>{0x8000, 0x9000}));
  EXPECT_EQ(info.numbers[0], 41u);
  EXPECT_STREQ(zrl_mount_directory(&info), "M:\\mnt");
  file_close(control);
}

// The caller's pin fires while the request is pending: the request's
// inter-process pin is signalled with its token, the extension is told to
// drop the request (the stand-in waits for that alone), and the caller gets
// 1223 without a handle.
TEST_F(FakeExtension, CancelledWhilePending) {
  fake_.hold_create = true;
  kvsync_pin_c cancel;
  const zrl_mount_options_t o = options_for(&cancel);
  std::thread canceller([&] {
    pin_wait(&create_pending_, nullptr, kForever);
    cancel.fire();
  });
  os_handle_t control = 12345;
  EXPECT_EQ(zrl_create_mount(&control, &o), werr::cancelled);
  canceller.join();
  EXPECT_EQ(control, kInvalidHandle);
  EXPECT_EQ(fake_.ops.back(), zrl_op::cancel);
  ASSERT_EQ(fake_.token.size(), 32u);
  EXPECT_EQ(fake_.token[0], 3);
  uint8_t id[32];
  sha256(id, fake_.token.data(), 32);
  id[0] = 2;
  EXPECT_EQ(bytes_t(id, id + 32), bytes_t(fake_.record.begin() + 64, fake_.record.begin() + 96));
}

TEST_F(FakeExtension, RequestEndedByTheExtensionIsATimeout) {
  fake_.create_result = werr::cancelled;
  kvsync_pin_c cancel;
  const zrl_mount_options_t o = options_for(&cancel);
  os_handle_t control;
  EXPECT_EQ(zrl_create_mount(&control, &o), werr::timeout);
  EXPECT_EQ(control, kInvalidHandle);

  fake_.create_result = werr::access_denied;
  EXPECT_EQ(zrl_create_mount(&control, &o), werr::access_denied);
  EXPECT_EQ(control, kInvalidHandle);
}

TEST_F(FakeExtension, VersionOutsideTheWindow) {
  struct version_case_t {
    uint32_t version, oldest, err;
  } cases[] = {{10, 12, 0}, {9, 9, werr::unknown_revision}, {20, 13, werr::unknown_revision}};
  for (const version_case_t& c : cases) {
    fake_.version = c.version;
    fake_.oldest = c.oldest;
    zrl_connection_t connection;
    EXPECT_EQ(zrl_connect(zrl_control_device_name(), kZrlControlInterface, &connection), c.err)
        << c.version << "/" << c.oldest;
    EXPECT_EQ(connection.handle == kInvalidHandle, c.err != 0);
    zrl_disconnect(&connection);
  }
}

// Runs after the suite above has stopped its listener: without the session
// part the command tool must start the extension, and there is none on this
// machine.
TEST(FakeExtensionWithoutSession, CommandToolIsMissing) {
  fake_extension_t fake;
  g_fake = &fake;
  EXPECT_EQ(zrl_ensure_started(nullptr), werr::file_not_found);
  EXPECT_EQ(fake.ops, std::vector<uint32_t>{zrl_op::start_check});
}

}  // namespace
