// SPDX-License-Identifier: MIT
#pragma once
// The file system of a TI disk as both tools read it: the volume information block, the
// file descriptor index, each file's descriptor record and data chain (sector_layout.h
// gives their bytes), and from them a map of what every sector of the disk belongs to.
//
// The sectors come through SectorReader, "give me sector n", so that the same reading
// serves a sector image and the sectors a track image's reader decoded, where a damaged
// sector may be unreadable: a reader hands out fewer than 256 bytes of a sector, or none,
// and what depends on a sector it does not give is simply not known (a descriptor that
// cannot be read has no chain). Nothing here raises a failure of its own; a reader's own
// failures (a host read that fails) pass through.
//
// Usage:
//
//   FileSystem disk;
//   disk.read(reader);                    // sector 0, sector 1, each descriptor, in turn
//   disk.total_sectors();                 // of the volume information block
//   for (const DiskFile& file : disk.files()) ...   // in the order of the index
//   const SectorUse& use = disk.use(n);   // n < disk.total_sectors()
//   describe_sector(disk, n);             // "sector 3 of GAME", "free space", ...
//
// The map: sector 0 is the volume information block (with the allocation bitmap), sector
// 1 the index, the sector an index entry names the descriptor of that file, and each
// sector a data chain runs over sector k of that file. A sector claimed more than once
// (by two files, by a file and the index, by a chain that comes back over itself) keeps
// its first claim and the second one, and counts them all. Claims of sectors at or beyond
// the disk's total are not mapped; each file counts those of its chain.
//
// Memory: one SectorUse (12 bytes) a sector of the disk, at most 65,535 of them, and the
// descriptors of the index's files (at most 127 x 256 bytes), whatever the image holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/bytes.h"
#include "disk/sector_layout.h"

namespace ti {

// Where the file system's sectors come from.
class SectorReader {
 public:
  virtual ~SectorReader() = default;
  // Puts up to 256 bytes of sector n into out and returns how many: fewer where the image
  // ends inside the sector, none for a sector beyond the image or one that cannot be read.
  virtual std::size_t read_sector(std::uint32_t n, char* out) = 0;
};

// What a sector holds, as the file system names it.
enum class SectorOwner : unsigned char { none, volume_block, index, descriptor, file_data };

struct SectorClaim {
  SectorOwner owner = SectorOwner::none;
  std::uint16_t file = 0;         // descriptor, file_data: the file, an index into files()
  std::uint16_t file_sector = 0;  // file_data: sector k of the file, from 0
};

struct SectorUse {
  SectorClaim first;   // what the sector belongs to (owner none: nothing claims it)
  SectorClaim second;  // the second claim, where claims >= 2
  std::uint8_t claims = 0;  // how many claim it, up to 255
};

// One run of a data chain that holds sectors: count image sectors from start, file
// sectors from first_file_sector on.
struct DataRun {
  unsigned start = 0;
  unsigned first_file_sector = 0;
  unsigned count = 0;
};

// How the file descriptor index ended.
enum class IndexEnd { end_mark, no_end_mark, cut_short };

// A file as an entry of the index names it.
struct DiskFile {
  unsigned index_entry = 0;        // its place in the index, from 0
  unsigned descriptor_sector = 0;  // as the entry names it
  // An entry naming the same sector as an earlier one: the earlier file's index into
  // files(). Its chain is that file's and is not claimed again.
  int same_as = -1;
  Bytes descriptor;  // what could be read of it: 256 bytes, fewer, or none
  Bytes name;        // the TI name, trailing blanks removed (empty: no descriptor)
  std::vector<DataRun> runs;  // the chain's runs that hold sectors, in order
  unsigned chain_sectors = 0;  // the sectors of every run
  unsigned beyond_disk = 0;    // of them, at or beyond the disk's total
  unsigned runs_going_back = 0;  // entries whose highest file sector is below the sectors done
  bool chain_end_mark = false;   // false: all 76 entries are runs (or no descriptor)
  bool descriptor_whole() const { return descriptor.size() == static_cast<std::size_t>(kSectorSize); }
};

class FileSystem {
 public:
  // Reads sector 0, the index and every descriptor it names, and maps the disk. An
  // earlier reading is forgotten. each_file, where given, is called with each file of the
  // index as soon as its descriptor and chain are read, before the next descriptor is: a
  // reader that shows the files as it goes has shown every file before a read that fails.
  void read(SectorReader& reader, const std::function<void(const DiskFile&)>& each_file = {});

  // What could be read of sector 0 and sector 1: up to 256 bytes each.
  BytesView volume_block() const { return volume_; }
  BytesView index_sector() const { return index_; }
  unsigned total_sectors() const { return total_; }
  IndexEnd index_end() const { return index_end_; }
  const std::vector<DiskFile>& files() const { return files_; }

  // n < total_sectors().
  const SectorUse& use(unsigned n) const { return map_[n]; }
  // Whether the allocation bitmap marks sector n in use. A bit stands for an allocation
  // unit: one sector on a disk of up to 1600, on a larger one as many as the 1600 bits
  // need (2 up to 3200 sectors, ...). False where the block read has no such byte.
  bool marked_used(unsigned n) const;
  unsigned sectors_per_bit() const;

 private:
  void claim(unsigned sector, SectorClaim claim);
  void read_chain(DiskFile& file, std::uint16_t number);

  Bytes volume_;
  Bytes index_;
  unsigned total_ = 0;
  IndexEnd index_end_ = IndexEnd::end_mark;
  std::vector<DiskFile> files_;
  std::vector<SectorUse> map_;
};

// The words for what sector n holds: "the volume information block", "the file
// descriptor index", "the file descriptor record of GAME", "sector 3 of GAME",
// "free space" (nothing claims it), or "sector n beyond the disk" for n at or beyond the total.
Bytes describe_sector(const FileSystem& disk, unsigned n);
Bytes describe_claim(const FileSystem& disk, const SectorClaim& claim);

}  // namespace ti
