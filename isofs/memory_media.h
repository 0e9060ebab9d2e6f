// A sector source over a block of memory that the caller keeps alive while
// the source lives.
#pragma once
#include <cstddef>

#include "isofs/zrles.h"

// Null when memory runs out. Reads outside the block fail with 38.
ZrlesMedia* memory_media_create(const void* data, size_t size);
