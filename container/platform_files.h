// The file access of readers that open real files.
#pragma once
#include <cstdint>

#include "container/reader.h"
#include "container/source.h"

// Part files opened for reading (shared for reading and writing) and their
// siblings listed from the folder.
CisoFiles* ciso_platform_files();

// Identifies the container in the file at path (made absolute first: 123
// when it cannot be), as ciso_identify_file_with over the platform's files.
uint32_t ciso_identify_file(const char* path, CisoReader** out);
