// SPDX-License-Identifier: MIT
// The floor of a retrack batch: the system calls that turning every track image of a
// directory into a sector image takes, and nothing else.
//
//   floor_retrack DIR     each DIR/NAME.dsk becomes NAME.V9 in the current directory
//
// Per image: an open, one read of the whole image, a close; an exclusive create of the
// output, one write of the whole sector image, a close. No name check, listing, lock,
// console, temporary name or check bytes: the places of the sectors are found once, in
// the first image (the benchmark's images share their layout: 80 MFM tracks of one
// length, the second side's in the opposite order), and every image's sectors are copied
// from there into the sector image in memory. The benchmark compares what each tool
// costs with this; it is no converter (nothing of an image is checked).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSector = 256;
constexpr unsigned kTracks = 80, kPerTrack = 18;
constexpr std::size_t kImageBytes = std::size_t{kTracks} * kPerTrack * kSector;

// Where the track image's tracks go in the sector image: the first side in order, the
// second side's blocks reversed.
unsigned block_of_track(unsigned t) { return t < kTracks / 2 ? t : kTracks / 2 + (kTracks - 1 - t); }

// The offset of each sector's data in the track image, in the sector image's order:
// after each ID mark (A1 A1 A1 FE, then cylinder, side, sector, size), the data mark
// (A1 A1 A1 FB) that follows.
std::vector<std::size_t> sector_places(const unsigned char* image, std::size_t size) {
  std::vector<std::size_t> places(std::size_t{kTracks} * kPerTrack, 0);
  const std::size_t track_length = size / kTracks;
  for (std::size_t p = 3; p + 8 < size; ++p) {
    if (image[p] != 0xFE || image[p - 1] != 0xA1 || image[p - 2] != 0xA1 || image[p - 3] != 0xA1)
      continue;
    const unsigned sector = image[p + 3];
    const auto track = static_cast<unsigned>(p / track_length);
    std::size_t q = p + 7;
    while (q + 4 < size && !(image[q] == 0xA1 && image[q + 1] == 0xA1 && image[q + 2] == 0xA1 &&
                             (image[q + 3] == 0xFB || image[q + 3] == 0xF8)))
      ++q;
    if (sector < kPerTrack && track < kTracks && q + 4 + kSector <= size)
      places[std::size_t{block_of_track(track)} * kPerTrack + sector] = q + 4;
    p = q;
  }
  return places;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  DIR* directory = ::opendir(argv[1]);
  if (!directory) return 1;
  static unsigned char image[2 << 20];
  static char sectors[kImageBytes];
  std::vector<std::size_t> places;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".dsk") != 0) continue;
    int in = ::openat(::dirfd(directory), name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    const ssize_t got = ::read(in, image, sizeof image);
    ::close(in);
    if (got <= 0) return 1;
    if (places.empty()) places = sector_places(image, static_cast<std::size_t>(got));
    for (std::size_t s = 0; s < places.size(); ++s)
      std::memcpy(sectors + s * kSector, image + places[s], kSector);
    std::string output = name.substr(0, name.size() - 4) + ".V9";
    for (char& c : output) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return 1;
    if (::write(out, sectors, kImageBytes) != static_cast<ssize_t>(kImageBytes)) return 1;
    ::close(out);
  }
  ::closedir(directory);
  return 0;
}
