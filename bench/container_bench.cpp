// Container throughput on a media made of this machine's shared libraries
// (a mix of code and text, like a typical installer volume): reading LZMA and
// deflate containers with SHA-256, the hash-only verification pass, XEX
// decryption, and writing with one thread and with every processor.
// Compare with: xz -d / gzip -d of the same bytes, openssl speed -evp sha256,
// openssl speed -evp aes-128-xts, xz -T0 and 7z a -mx5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "container/crypt.h"
#include "container/format.h"
#include "container/reader.h"
#include "container/writer.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr size_t kMediaSize = 32u << 20;

// The first kMediaSize bytes of the files in the library folder, in name order.
const bytes& media() {
  static const bytes m = [] {
    bytes out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu"))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      FILE* in = std::fopen(f.c_str(), "rb");
      if (!in) continue;
      uint8_t buf[65536];
      size_t n;
      while (out.size() < kMediaSize && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
        out.insert(out.end(), buf, buf + std::min(n, kMediaSize - out.size()));
      std::fclose(in);
      if (out.size() == kMediaSize) break;
    }
    out.resize(kMediaSize);
    return out;
  }();
  return m;
}

CisoWriterSettings settings(uint8_t compression, unsigned threads) {
  CisoWriterSettings s;
  s.block_size = 4u << 20;
  s.compression = compression;
  s.hash = ciso::hash_sha256;
  s.threads = threads;
  return s;
}

bytes write(const CisoWriterSettings& s) {
  CisoMemoryOutput out;
  CisoWriter* w = nullptr;
  CisoWriter::create(s, &out, &w);
  w->write(media().data(), media().size());
  w->finish();
  w->release();
  return bytes(out.part_data(0), out.part_data(0) + out.part_size(0));
}

const bytes& container(uint8_t compression) {
  static const bytes lzma = write(settings(ciso::compress_lzma, 0));
  static const bytes deflate = write(settings(ciso::compress_deflate, 0));
  return compression == ciso::compress_lzma ? lzma : deflate;
}

// Reads the whole media in 256 KiB pieces (buf null: the verification pass).
void read_all(benchmark::State& state, uint8_t compression, bool verify_only) {
  const bytes& c = container(compression);
  bytes buf(256 * 1024);
  for (auto _ : state) {
    CisoReader* r = nullptr;
    ciso_identify_memory(c.data(), c.size(), &r);
    if (r->open(nullptr)) state.SkipWithError("open failed");
    for (uint64_t at = 0; at < r->media_size(); at += buf.size())
      r->read(at, verify_only ? nullptr : buf.data(), buf.size());
    r->release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMediaSize));
  state.counters["stored_ratio"] = double(c.size()) / kMediaSize;
}

void BM_ReadLzma(benchmark::State& state) { read_all(state, ciso::compress_lzma, false); }
void BM_ReadDeflate(benchmark::State& state) { read_all(state, ciso::compress_deflate, false); }
void BM_VerifyLzma(benchmark::State& state) { read_all(state, ciso::compress_lzma, true); }

void BM_XexDecrypt(benchmark::State& state) {
  CisoCrypt* c = nullptr;
  xex_aes128_pkcs5v2_create(&c);
  c->new_key();
  bytes block(4u << 20, 7);
  for (auto _ : state) c->decrypt(0, block.data(), block.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
  c->release();
}

void BM_Write(benchmark::State& state) {
  const auto compression = uint8_t(state.range(0));
  const auto threads = unsigned(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(write(settings(compression, threads)).size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMediaSize));
}

BENCHMARK(BM_ReadLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XexDecrypt)->Unit(benchmark::kMillisecond);
// Arguments: compression method, threads (0: every processor).
BENCHMARK(BM_Write)->Args({3, 1})->Args({3, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
