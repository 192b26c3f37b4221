// SPDX-License-Identifier: MIT
#pragma once
// The disk images the benchmark runs the tools over, made with the test builders.
//
// Every image is a double-sided, double-density disk: 1440 sectors, 18 to a track,
// 40 tracks a side. The sector image holds two dozen files of 30 to 70 sectors, every
// fourth of them fragmented into several runs, some with names that need the host
// name mapping; the track image is the same disk recorded in MFM (80 tracks of 6872
// bytes, real check bytes, an interleave), as an emulator keeps it.
#include <cstddef>
#include <string>

namespace ti::bench {

inline constexpr unsigned kTotalSectors = 1440;
inline constexpr unsigned kSectorsPerTrack = 18;
inline constexpr unsigned kFilesPerImage = 24;

// A sector image; variant changes the volume name and every data byte.
std::string benchmark_sector_image(unsigned variant);
// The same disk as a PC99 track image.
std::string benchmark_track_image(const std::string& sector_image);
// The same disk as an HFE image of a floppy emulator (version 1, MFM).
std::string benchmark_hfe_image(const std::string& sector_image);

// Writes count images into directory as disk0000.v9 ... and disk0000.dsk ... (lower
// case, as collections on this host usually are: the tools find them without regard to
// case), and the first hfe_count of them as disk0000.hfe ... too, cycling through a few
// distinct variants.
void write_collection(const std::string& directory, std::size_t count, std::size_t hfe_count);

// Makes directory hold hard links to the first count images of a collection.
void link_subset(const std::string& collection, const std::string& directory, std::size_t count,
                 const std::string& extension);

std::string image_name(std::size_t number, const std::string& extension);

}  // namespace ti::bench
