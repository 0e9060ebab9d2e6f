// `satchel pack`: a copy of the stub with its OPTION and FILE resources set,
// followed by the container of the source's media.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "container/writer.h"
#include "tools/satchel/pack_options.h"

struct pack_job_t {
  std::string source;  // a directory or an .iso/.udf image
  std::string output;
  std::string stub;
  pack_resources_t resources;
  std::vector<std::pair<std::string, std::string>> file_paths;  // FILE resource name, path
  CisoWriterSettings container;
  std::string password;
};

struct pack_result_t {
  uint64_t media_size = 0;
  uint32_t parts = 0;
  const char* failed_step = nullptr;  // what failed, for the message
};

// Errors: those of each step; result->failed_step names the step.
uint32_t run_pack(const pack_job_t& job, pack_result_t* result);
