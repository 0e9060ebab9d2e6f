// The process random source: the system's cryptographic generator, opened
// once and kept until exit.
#pragma once
#include <cstddef>
#include <cstdint>

// Fills buf with len random bytes. A zero length succeeds at once; a null
// buffer with a non-zero length gives 87; a failure of the system generator
// returns the system's error.
uint32_t random_bytes(void* buf, size_t len);
