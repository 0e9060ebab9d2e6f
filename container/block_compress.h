// Block compression for the writer: one block at a time, or a batch of
// blocks spread over several threads (each block independently, so the
// result does not depend on the number of threads).
#pragma once
#include <cstddef>
#include <cstdint>

// Compresses the b bytes at in into out (b bytes of room). *stored gets 0
// for an all-zero block, b when the block is kept as it is (out is then
// unused), else the compressed length padded with zeros to a multiple of 32.
// method 0 keeps every block. Errors: 14, 87 for an unknown method.
uint32_t ciso_compress_block(uint8_t method, const uint8_t* in, uint32_t b, uint8_t* out, uint32_t* stored);

// The same for count consecutive blocks (in and out hold count * b bytes),
// on up to `threads` threads (at most 64). When blocks fail, one of their
// errors is returned.
uint32_t ciso_compress_blocks(uint8_t method, const uint8_t* in, uint32_t b, size_t count, uint8_t* out,
                              uint32_t* stored, unsigned threads);
