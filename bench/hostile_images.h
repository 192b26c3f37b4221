// SPDX-License-Identifier: MIT
#pragma once
// Disk images of hostile size and shape for the benchmark, made with the test builders
// and a seeded generator, so that every run measures the same bytes.
#include <cstdint>
#include <string>

namespace ti::bench {

// Writes prefix, then size bytes of std::mt19937 output from seed to path, a piece at a
// time (a hundred megabytes need not be held in memory). With no_data_mark every byte of
// a data mark's value (0xFB, or 0xF8 for deleted data) becomes its neighbour, so a track
// reader finds ID marks but never a data field.
void write_random_image(const std::string& path, const std::string& prefix, std::uint64_t size,
                        std::uint32_t seed, bool no_data_mark);

// One MFM track whose only sector is a volume information block that passes the check and
// claims total_sectors at 18 a track: what follows it is then read as the disk's tracks.
std::string volume_block_track(unsigned total_sectors);

// A sector image of 4096 sectors, the most a data chain can address, holding files whose
// chains have all 76 runs in use. Every other run ends at file sector 4095 and the runs
// between at file sector 0, so each of the former counts up from the low one before it
// and copies from its start sector to the last sector of the image: every file is
// about 38 times the image's data.
std::string long_chain_image(unsigned files);

// A sector image whose file descriptor index names files (up to 127, with the end mark
// as its 128th entry) of sectors_per_file sectors each.
std::string full_index_image(unsigned files, unsigned sectors_per_file);

}  // namespace ti::bench
