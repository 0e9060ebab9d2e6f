/*
 * Reads the stub's configuration from resources. Text options are copied into a pool, boolean and
 * number options are parsed from their text, and file resources are returned in place. Each reader
 * leaves the default untouched when its resource is absent or empty.
 */
#include "stub/options.h"

#include <cstring>

#include "base/format.h"
#include "base/str.h"

file_resource_t find_file_resource(resource_source_i* source, const char* type, const char* name) {
  if (str_is_empty(type) || str_is_empty(name)) return {nullptr, 0};
  size_t size = 0;
  const void* data = source->find(type, name, &size);
  // A resource that is found but has size zero counts as missing.
  if (!data || size == 0) return {nullptr, 0};
  return {data, size};
}

const char* text_option(resource_source_i* source, const char* name, malloc_i* mp) {
  const file_resource_t r = find_file_resource(source, "option", name);
  // An absent option gives an empty copy rather than null, so callers can test it with
  // str_is_empty.
  if (!r.data) return mp_dup(mp, "");
  return mp_dup(mp, static_cast<const char*>(r.data), r.size);
}

namespace {
// Parses a non-empty option text; false when the option is absent or empty.
bool option_value(resource_source_i* source, const char* name, int64_t* value) {
  kv_mp_c scratch;
  // The text is copied into a local pool that serves only this parse.
  const char* text = text_option(source, name, &scratch);
  if (str_is_empty(text)) return false;
  *value = parse_value(text, SIZE_MAX, nullptr);
  return true;
}
}  // namespace

void bool_option(resource_source_i* source, const char* name, bool* value) {
  int64_t v;
  // Any nonzero parsed value counts as true.
  if (option_value(source, name, &v)) *value = v != 0;
}

void number_option(resource_source_i* source, const char* name, int32_t* value) {
  int64_t v;
  // The 64-bit value is cut to 32 bits by the cast.
  if (option_value(source, name, &v)) *value = int32_t(v);
}

void read_stub_options(resource_source_i* source, malloc_i* mp, stub_options_t* o) {
  bool_option(source, "use_stderr", &o->use_stderr);
  bool_option(source, "require_administrator", &o->require_administrator);
  bool_option(source, "verify_media", &o->verify_media);
  bool_option(source, "mount_payload", &o->mount_payload);
  bool_option(source, "extract_payload", &o->extract_payload);
  const char* run = text_option(source, "run_exe", mp);
  // An empty run_exe or splash_title keeps the default.
  if (!str_is_empty(run)) o->run_exe = run;
  const char* title = text_option(source, "splash_title", mp);
  if (!str_is_empty(title)) o->splash_title = title;
  number_option(source, "splash_time", &o->splash_time);
  o->splash = find_file_resource(source, "file", "splash");
  // The support resource is looked up again here, after start_run has already set it.
  o->support = find_file_resource(source, "file", "support");
}
