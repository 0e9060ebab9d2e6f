/*
 * Builds the packed executable. The stub is read and its resources are rewritten with the options
 * and attached files; the result goes to a temporary file, followed by the container whose media
 * streams from the source into a CisoWriter through PackPartOutput. The temporary output is then
 * identified and opened again as the stub would do it and checked against the streamed media size.
 * Only then is it renamed to the final names, together with any further part files. A failing step
 * records its description in failed_step.
 */
#include "tools/satchel/pack.h"

#include "base/errors.h"
#include "container/platform_files.h"
#include "crypto/random.h"
#include "isofs/ciso_media.h"
#include "pe/resource_edit.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "tools/satchel/file_bytes.h"
#include "tools/satchel/media_source.h"
#include "tools/satchel/part_output.h"

namespace {

uint32_t fail(pack_result_t* result, const char* step, uint32_t e) {
  result->failed_step = step;
  return e;
}

uint32_t stub_copy(const pack_job_t& job, std::vector<uint8_t>* image, pack_result_t* result) {
  std::vector<uint8_t> stub;
  if (uint32_t e = read_file_bytes(job.stub.c_str(), &stub)) return fail(result, "reading the stub", e);
  pe::image_t im;
  pe::resource_list_t list;
  if (uint32_t e = pe::parse_image(stub.data(), stub.size(), &im)) return fail(result, "reading the stub", e);
  if (uint32_t e = pe::read_resources(im, &list)) return fail(result, "reading the stub's resources", e);
  pack_resources_t resources = job.resources;
  // Attached files are read whole into a copy of the resources, leaving job unchanged.
  for (const auto& [name, path] : job.file_paths) {
    std::vector<uint8_t> bytes;
    if (uint32_t e = read_file_bytes(path.c_str(), &bytes)) return fail(result, "reading an attached file", e);
    resources.files.emplace_back(name, std::move(bytes));
  }
  add_pack_resources(resources, &list);
  if (uint32_t e = pe::rewrite_resources(stub.data(), stub.size(), list, image))
    return fail(result, "writing the resources", e);
  return werr::ok;
}

uint32_t write_container(const pack_job_t& job, const std::string& path, os_handle_t exe, uint64_t image_size,
                         pack_result_t* result) {
  CisoWriterSettings settings = job.container;
  // An empty password leaves the container unencrypted.
  settings.password = job.password.empty() ? nullptr : job.password.c_str();
  // Both set identifiers are drawn fresh for every pack, so the part files of different outputs
  // carry different sets.
  if (uint32_t e = random_bytes(settings.set_id, sizeof settings.set_id))
    return fail(result, "making the set identifier", e);
  if (uint32_t e = random_bytes(settings.set_id2, sizeof settings.set_id2))
    return fail(result, "making the set identifier", e);
  // The output gets the open executable and the stub image's size, which the container's bytes
  // follow.
  PackPartOutput out(exe, path, image_size);
  CisoWriter* writer;
  if (uint32_t e = CisoWriter::create(settings, &out, &writer)) return fail(result, "starting the container", e);
  IsoFs::CisoWriterSink sink(writer);  // the media's bytes go straight into the writer
  uint32_t e = stream_media(job.source.c_str(), &sink, &result->media_size);
  if (e) {
    result->failed_step = "reading the source";
  } else if ((e = writer->finish())) {
    result->failed_step = "writing the container";
  }
  // The writer is released on every path, and the part count is taken even after a failure so that
  // cleanup knows how many files to remove.
  writer->release();
  result->parts = out.part_count();
  return e;
}

// The packed file must identify and open as the stub will do it.
uint32_t check_payload(const pack_job_t& job, const std::string& path, pack_result_t* result) {
  CisoReader* reader;
  if (uint32_t e = ciso_identify_file(path.c_str(), &reader))
    return fail(result, "finding the payload again", e);
  struct password_c final : CisoPasswordSource {
    const char* password;
    bool given = false;
    // Gives the password on the first request only.
    const char* next_password() override { return given ? nullptr : (given = true, password); }
  } passwords;
  passwords.password = job.password.c_str();
  // With no password, no password source is passed.
  uint32_t e = reader->open(job.password.empty() ? nullptr : &passwords);
  // A medium whose size differs from what was streamed counts as bad_format.
  if (!e && reader->media_size() != result->media_size) e = werr::bad_format;
  reader->release();
  return e ? fail(result, "opening the payload again", e) : werr::ok;
}

void remove_output(const std::string& path, uint32_t parts) {
  delete_entry(path.c_str());
  // Part 0 is path itself; parts 1 and up are named by part_file_name.
  for (uint32_t i = 1; i < parts; ++i) delete_entry(part_file_name(path, i).c_str());
}

// Puts the finished files under their final names. Parts of an earlier
// output beyond this one's count go first: the stub would take them for
// parts of this set's neighbours.
uint32_t move_into_place(const std::string& from, const std::string& to, uint32_t parts) {
  // Starts at this output's part count (at least 1) and deletes upward until a name is missing: an
  // old output of 5 parts replaced by one of 3 loses its parts 3 and 4.
  for (uint32_t i = parts ? parts : 1; file_exists(part_file_name(to, i).c_str(), nullptr) == 0; ++i)
    delete_entry(part_file_name(to, i).c_str());
  for (uint32_t i = 0; i < parts; ++i) {
    const std::string source = i ? part_file_name(from, i) : from, target = i ? part_file_name(to, i) : to;
    // The target is removed first so that the rename does not meet an existing file.
    delete_entry(target.c_str());
    if (uint32_t e = rename_entry(source.c_str(), target.c_str())) return e;
  }
  return werr::ok;
}

}  // namespace

// The output is written under a temporary name beside the final one and
// renamed only once its payload has been found again, so a failure leaves
// nothing that looks like a result.
uint32_t run_pack(const pack_job_t& job, pack_result_t* result) {
  std::vector<uint8_t> image;
  if (uint32_t e = stub_copy(job, &image, result)) return e;
  const std::string temp = job.output + ".partial";
  os_handle_t exe;
  uint32_t e = file_open(temp.c_str(), file_flag::write_data | file_flag::create | file_flag::overwrite, &exe);
  if (e) return fail(result, "creating the output", e);
  e = file_write(exe, image.data(), image.size());
  if (e) result->failed_step = "writing the output";
  // The container is written after the stub image, through the same handle.
  if (!e) e = write_container(job, temp, exe, image.size(), result);
  const uint32_t closed = file_close(exe);
  // A close error counts only when nothing failed before it.
  if (!e && closed) e = fail(result, "writing the output", closed);
  if (!e) e = check_payload(job, temp, result);
  if (!e && (e = move_into_place(temp, job.output, result->parts))) result->failed_step = "renaming the output";
  // On any failure the temporary files of every part are removed.
  if (e) remove_output(temp, result->parts);
  return e;
}
