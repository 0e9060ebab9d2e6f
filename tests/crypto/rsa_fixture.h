// The openssl-made RSA fixtures (see make_rsa_fixtures.sh), found through
// SATCHEL_TEST_DATA, and the key loaders the RSA tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/rsa_keys.h"

// When SATCHEL_TEST_DATA is unset, the path falls back to the working directory. An empty name
// yields the rsa directory with a trailing slash, which is what the skip message prints.
inline std::string fixture_path(const std::string& name) {
  const char* dir = std::getenv("SATCHEL_TEST_DATA");
  return std::string(dir ? dir : ".") + "/rsa/" + name;
}

// The fixture named "done" marks that the whole set was generated, so tests check it before
// loading any key.
inline bool fixtures_present() { return std::ifstream(fixture_path("done")).good(); }

// A missing file records a non-fatal failure and still returns its contents, here empty, so the
// caller carries on with no bytes.
inline std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << fixture_path(name);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// This expands to a bare if statement, so it must stand alone at the top of a test body.
// GTEST_SKIP then returns from that test.
#define REQUIRE_RSA_FIXTURES()                                                                          \
  if (!fixtures_present())                                                                              \
  GTEST_SKIP() << "no openssl fixtures at " << fixture_path("") << " (openssl was not found at build time)"

// Releases the parsed key when it goes out of scope. If the parse fails, key may stay null, so
// tests assert on key before using operator*.
struct private_key_ref {
  rsa_private_key_t* key = nullptr;
  explicit private_key_ref(const std::string& name) {
    const auto der = fixture(name);
    EXPECT_EQ(rsa_private_from_der(der.data(), der.size(), &key), 0u) << name;
  }
  ~private_key_ref() { rsa_private_release(key); }
  const rsa_private_key_t& operator*() const { return *key; }
};

struct public_key_ref {
  rsa_public_key_t* key = nullptr;
  explicit public_key_ref(const std::string& name) {
    const auto der = fixture(name);
    EXPECT_EQ(rsa_public_from_der(der.data(), der.size(), &key), 0u) << name;
  }
  ~public_key_ref() { rsa_public_release(key); }
  const rsa_public_key_t& operator*() const { return *key; }
};
