// `satchel cat FILE PATH`: one file's bytes to standard output.
// `satchel cat --media FILE`: the medium's raw bytes as the container gives
// them (decompressed, decrypted, patched), whatever they hold.
#include <vector>

#include "base/errors.h"
#include "platform/process_info.h"
#include "platform/stream.h"
#include "tools/satchel/cmd_common.h"
#include "tools/satchel/open_payload.h"
#include "tools/satchel/progress.h"

namespace {

const char kUsage[] =
    "usage: satchel cat [--password TEXT] FILE PATH\n"
    "       satchel cat --media [--password TEXT] FILE\n"
    "\n"
    "Writes the bytes of the file at PATH of the volume stored in FILE to\n"
    "standard output (paths under \".$media\" reach the medium's own top\n"
    "directory), or with --media the whole medium as the container stores\n"
    "it, even when it holds no volume this tool knows.\n";

// Both media and file copies move data through one 1 MiB buffer, which bounds memory whatever the
// size.
constexpr size_t kChunk = 1 << 20;

uint32_t write_out(const void* data, size_t size) {
  size_t done = 0;
  // Only the returned error code is used; the count written into done is ignored.
  return stream_write(std_handle(std_stream::output), nullptr, nullptr, UINT32_MAX, data, size, &done);
}

// Reads the medium from offset 0 in chunks and stops at the first read or write error, reporting
// which step failed. The progress bar shows the bytes done after each chunk.
int cat_media(Payload* payload) {
  CisoReader* reader = payload->reader();
  const uint64_t size = reader->media_size();
  std::vector<uint8_t> buffer(kChunk);
  ProgressBar bar("reading media");
  for (uint64_t at = 0; at < size; at += kChunk) {
    // The last chunk is shorter. For example, a 2.5 MiB medium is read as 1 MiB, 1 MiB and 0.5
    // MiB.
    const size_t n = size_t(size - at < kChunk ? size - at : kChunk);
    if (uint32_t e = reader->read(at, buffer.data(), n)) return fail_with(e, "reading the media");
    if (uint32_t e = write_out(buffer.data(), n)) return fail_with(e, "writing the output");
    bar.update(at + n, size);
  }
  return 0;
}

int cat_file(Payload* payload, const char* path) {
  if (uint32_t e = payload->load()) return fail_with(e, "loading the volume");
  ZrlesFile* file;
  if (uint32_t e = payload->open_path(path, &file)) return fail_with(e, "finding the file");
  // Asking for a directory fails with werr::directory before any read happens.
  uint32_t e = file->info()->fileType == file_type::directory ? werr::directory : werr::ok;
  std::vector<uint8_t> buffer(kChunk);
  for (uint64_t at = 0; !e;) {
    size_t done = 0;
    // A read that returns zero bytes marks the end of the file and ends the copy without an error.
    if ((e = file->read(nullptr, at, buffer.data(), buffer.size(), &done)) || done == 0) break;
    e = write_out(buffer.data(), done);
    at += done;
  }
  // The file is released on every path once it was opened, including after a failed write.
  file->release();
  return e ? fail_with(e, "copying the file") : 0;
}

}  // namespace

int cmd_cat(int argc, char** argv) {
  cmd_args_t args;
  int code = 0;
  // The shape allows one or two words and accepts --media, so the exact count is checked below.
  if (!parse_cmd_args(argc, argv, {kUsage, 1, 2, true}, &args, &code)) return code;
  // --media needs exactly FILE. Without it, both FILE and PATH are required.
  if (args.words.size() != (args.media ? 1u : 2u))
    return usage_error(kUsage, args.media ? "--media takes FILE only" : "missing PATH", "");
  Payload payload;
  if (uint32_t e = payload.open(args.words[0].c_str(), args.password.c_str()))
    return fail_with(e, "opening the container");
  return args.media ? cat_media(&payload) : cat_file(&payload, args.words[1].c_str());
}
