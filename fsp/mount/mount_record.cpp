// Building the mount-create record from the caller's options and the
// environment.
#include "fsp/mount/mount_record.h"

#include <cstring>

#include "base/errors.h"
#include "base/format.h"
#include "base/str.h"
#include "fsp/mount/le_bytes.h"
#include "platform/process_info.h"

namespace {

// Option slots in the order the record carries them.
constexpr int kTextOrder[zrl_text::count] = {0, 1, 2, 3, 4, 6, 7, 8, zrl_text::drive_letter};

}  // namespace

zrl_mount_env_t zrl_mount_env(malloc_i* mp) {
  return {mp_environment_variable(mp, "ZRLAPI_APP_ID"),
          mp_environment_variable(mp, "ZRLAPI_RAM_CACHE_SIZE")};
}

// The caller's non-zero size always wins. Otherwise the text must begin with a digit, after at
// most one sign, or the result is all ones. For example, "0x100" passes the check at '0' and goes
// to parse_value, while "" and "abc" fail at their first character.
uint64_t zrl_ram_cache_size(uint64_t caller, const char* text) {
  if (caller) return caller;
  if (!text) return ~uint64_t(0);
  const char* digits = text + (*text == '-' || *text == '+');
  if (*digits < '0' || *digits > '9') return ~uint64_t(0);
  return static_cast<uint64_t>(parse_value(text, SIZE_MAX, nullptr));
}

uint32_t zrl_build_mount_record(malloc_i* mp, const zrl_mount_options_t* options,
                                const zrl_mount_env_t& env, const uint8_t pin_id[kZrlPinIdSize],
                                uint8_t** out, size_t* size) {
  *out = nullptr;
  *size = 0;
  // The caller's slots are reordered into record order: the drive letter (slot 5) moves last and
  // slots 6 to 8 move up one, so texts[5] is options->texts[6].
  const char* texts[zrl_text::count];
  for (int i = 0; i < zrl_text::count; ++i) texts[i] = options->texts[kTextOrder[i]];
  // Position 2 in record order is still slot 2 (kTextOrder[2] == 2), so this replaces the
  // application id.
  if (!str_is_empty(env.app_id)) texts[zrl_text::app_id] = env.app_id;

  // The size is the fixed part plus each text with one terminator. For example, nine empty texts
  // give 96 + 9 = 105 bytes.
  size_t length = kZrlMountRecordFixed;
  for (const char* t : texts) length += str_len(t) + 1;
  auto* r = static_cast<uint8_t*>(mp->alloc(length));
  if (!r) return werr::out_of_memory;

  zrl_store32(r, options->flags);
  // Only the drive letter's first character is stored. With a null drive letter, byte 4 stays as
  // allocated.
  if (const char* drive = options->texts[zrl_text::drive_letter])
    r[4] = static_cast<uint8_t>(*drive);
  zrl_store64(r + 8, static_cast<uint64_t>(options->channel));
  zrl_store64(r + 16, ~uint64_t(0));
  zrl_store64(r + 24, options->value64);
  zrl_store64(r + 32, zrl_ram_cache_size(options->ram_cache_size, env.ram_cache_size));
  zrl_store32(r + 60, static_cast<uint32_t>(options->value));
  memcpy(r + 64, pin_id, kZrlPinIdSize);
  // The cursor advances by n + 1 per text, so the last terminator falls at length - 1.
  size_t at = kZrlMountRecordFixed;
  for (const char* t : texts) {
    const size_t n = str_len(t);
    memcpy(r + at, t ? t : "", n);  // the pool's zeros terminate it
    at += n + 1;
  }
  *out = r;
  *size = length;
  return werr::ok;
}
