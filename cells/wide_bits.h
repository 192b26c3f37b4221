// SPDX-License-Identifier: MIT
#pragma once
// The bit work of cells, 32 bytes at a time on processors that have it: most of the
// x86-64 family made since about 2020 has an instruction (GFNI's affine transform) that
// moves the bits of every byte of a vector where a matrix says, so that a byte's bits
// reversed (HFE's order to the cell stream's) or a byte of cells' four data bits gathered
// cost one step for 32 bytes. Whether this one has it is asked once, when the program
// runs; without it each function does nothing and returns 0, and its caller does the rest
// as before.
//
//   std::size_t done = reverse_bits_wide(in, out, n);  // bytes done, a multiple of 32
//   std::size_t made = data_bytes_wide(cells, out, n); // data bytes made
#include <cstddef>

namespace ti {

// Whether the wide steps are taken where the processor has them (the default): a test
// turns them off to read the same cells the narrow way.
void allow_wide_bits(bool allowed);

// Reverses the bits of each of the first bytes of in[0..n) into out; how many were done.
std::size_t reverse_bits_wide(const unsigned char* in, unsigned char* out, std::size_t n);

// Up to n bytes of data from the cells (each data byte sixteen cells, two bytes, the
// data bits the second cell of each pair) into out; how many were made, a multiple of 16.
std::size_t data_bytes_wide(const unsigned char* cells, char* out, std::size_t n);

}  // namespace ti
