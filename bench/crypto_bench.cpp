// Throughput of SHA-256 (both compressions) and of the XEX mode (both AES
// implementations) over 16 KiB buffers, the size `openssl speed` reports in
// its last column; compare with `openssl speed -evp sha256` and
// `openssl speed -evp aes-128-xts`.
#include <benchmark/benchmark.h>

#include <vector>

#include "crypto/aes_impl.h"
#include "crypto/sha256_compress.h"
#include "crypto/xex.h"

namespace {

constexpr size_t kBuffer = 16384;

void sha256_blocks(benchmark::State& state, void (*compress)(uint32_t*, const uint8_t*, size_t), bool usable) {
  if (!usable) return state.SkipWithError("not supported on this processor");
  std::vector<uint8_t> data(kBuffer, 0x5A);
  uint32_t st[8] = {};
  for (auto _ : state) {
    compress(st, data.data(), kBuffer / 64);
    benchmark::DoNotOptimize(st);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBuffer));
}

void xex_encrypt(benchmark::State& state, const aes_impl_t* impl) {
  if (!impl) return state.SkipWithError("not supported on this processor");
  const aes_impl_t* before = aes_selected();
  aes_select(impl);
  const uint8_t key[32] = {1, 2, 3};
  xex_c *enc, *dec;
  xex_c::create_pair(key, sizeof key, &enc, &dec);
  std::vector<uint8_t> data(kBuffer, 0x5A);
  uint64_t position = 0;
  for (auto _ : state) {
    enc->set_nonce(0, position += kBuffer);
    enc->process(data.data(), data.data(), kBuffer / 16);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBuffer));
  enc->release();
  dec->release();
  aes_select(before);
}

BENCHMARK_CAPTURE(sha256_blocks, extensions, sha256_compress_ni, sha256_ni_usable());
BENCHMARK_CAPTURE(sha256_blocks, portable, sha256_compress_portable, true);
BENCHMARK_CAPTURE(xex_encrypt, instructions, aes_instructions_usable() ? aes_impl_instructions() : nullptr);
BENCHMARK_CAPTURE(xex_encrypt, tables, aes_impl_tables());

}  // namespace
