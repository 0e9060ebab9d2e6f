// Whole files in memory, through the platform file layer.
#pragma once
#include <cstdint>
#include <vector>

// Errors: the file layer's.
uint32_t read_file_bytes(const char* path, std::vector<uint8_t>* out);
