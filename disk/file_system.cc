// SPDX-License-Identifier: MIT
#include "disk/file_system.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ti {
namespace {

// Builds a list of files and a map of sector claims from what a SectorReader hands out. read takes
// sector 0 first, because its total sizes the map, then goes through the index; a descriptor met
// for the first time is claimed and passed to read_chain, which claims its data sectors. claim
// keeps the first two claims in order of arrival, so the reading order decides which owner
// describe_sector names. The bitmap plays no part in the map; marked_used looks it up in the
// stored volume block.
constexpr unsigned kBitsPerByte = 8;
constexpr unsigned kBitmapBits = vib::allocation_bitmap_size * kBitsPerByte;  // 1600
constexpr std::uint8_t kMostClaims = 255;

// The buffer has room for a full sector and then shrinks to the count returned; a size below 256
// is how later code knows that a sector was cut or unreadable.
Bytes read_whole_sector(SectorReader& reader, std::uint32_t n) {
  Bytes out(kSectorSize, '\0');
  out.resize(std::min<std::size_t>(reader.read_sector(n, out.data()), kSectorSize));
  return out;
}

}  // namespace

void FileSystem::read(SectorReader& reader, const std::function<void(const DiskFile&)>& each_file) {
  files_.clear();
  volume_ = read_whole_sector(reader, 0);
  total_ = ti::total_sectors(volume_);
  map_.assign(total_, SectorUse{});
  // The system sectors are claimed before any file, so a chain that runs over sector 0 or 1
  // becomes the second claim there.
  claim(0, {SectorOwner::volume_block, 0, 0});
  claim(kIndexSector, {SectorOwner::index, 0, 0});

  index_ = read_whole_sector(reader, kIndexSector);
  // Provisional: a zero entry met in the loop replaces it, so a short index whose end mark was
  // still read counts as ended.
  index_end_ = index_.size() < static_cast<std::size_t>(kSectorSize) ? IndexEnd::cut_short
                                                                       : IndexEnd::no_end_mark;
  for (std::size_t at = 0; at + kIndexEntrySize <= index_.size(); at += kIndexEntrySize) {
    unsigned sector = big_endian_value(byte_or_zero(index_, at), byte_or_zero(index_, at + 1));
    if (sector == 0) {
      index_end_ = IndexEnd::end_mark;
      break;
    }
    DiskFile file;
    file.index_entry = static_cast<unsigned>(at / kIndexEntrySize);
    file.descriptor_sector = sector;
    for (std::size_t earlier = 0; earlier < files_.size(); ++earlier)
      if (files_[earlier].descriptor_sector == sector) {
        file.same_as = static_cast<int>(earlier);
        break;
      }
    if (file.same_as >= 0) {
      const DiskFile& earlier = files_[static_cast<std::size_t>(file.same_as)];
      file.descriptor = earlier.descriptor;
      file.name = earlier.name;
      file.runs = earlier.runs;
      file.chain_sectors = earlier.chain_sectors;
      file.beyond_disk = earlier.beyond_disk;
      file.runs_going_back = earlier.runs_going_back;
      file.chain_end_mark = earlier.chain_end_mark;
    } else {
      file.descriptor = read_whole_sector(reader, sector);
      file.name = trimmed_name(file.descriptor);
      // The position this file takes at the push_back below, by which its claims refer to it.
      auto number = static_cast<std::uint16_t>(files_.size());
      claim(sector, {SectorOwner::descriptor, number, 0});
      read_chain(file, number);
    }
    files_.push_back(std::move(file));
    if (each_file) each_file(files_.back());
  }
}

// The runs of the chain, as extraction copies them: a start sector of 0 ends the chain,
// and so does its 76th entry; a run holds the file sectors after the previous run's
// highest one up to its own, and one whose highest file sector lies below them holds none.
void FileSystem::read_chain(DiskFile& file, std::uint16_t number) {
  if (!file.descriptor_whole()) return;
  unsigned sectors_done = 0;
  for (int entry = 0; entry < fdr::chain_entries; ++entry) {
    auto at = static_cast<std::size_t>(fdr::chain + entry * fdr::chain_entry_size);
    ChainEntry run = chain_entry(byte_or_zero(file.descriptor, at),
                                 byte_or_zero(file.descriptor, at + 1),
                                 byte_or_zero(file.descriptor, at + 2));
    if (run.start_sector == 0) {
      file.chain_end_mark = true;
      return;
    }
    if (run.highest_file_sector + 1 <= sectors_done) {
      ++file.runs_going_back;
    } else {
      DataRun held{run.start_sector, sectors_done, run.highest_file_sector + 1 - sectors_done};
      for (unsigned k = 0; k < held.count; ++k) {
        unsigned sector = held.start + k;
        if (sector >= total_)
          ++file.beyond_disk;
        else
          claim(sector, {SectorOwner::file_data, number,
                         static_cast<std::uint16_t>(held.first_file_sector + k)});
      }
      file.runs.push_back(held);
      file.chain_sectors += held.count;
    }
    // Set even after an entry that went back: highest file sectors 4, 2, 7 give file sectors 0-4,
    // then nothing, then 3-7.
    sectors_done = run.highest_file_sector + 1;
  }
}

void FileSystem::claim(unsigned sector, SectorClaim claim) {
  if (sector >= total_) return;
  SectorUse& use = map_[sector];
  if (use.claims == 0)
    use.first = claim;
  else if (use.claims == 1)
    use.second = claim;
  // Stops at 255, since a wrap to 0 would let the next claim overwrite the first.
  if (use.claims < kMostClaims) ++use.claims;
}

unsigned FileSystem::sectors_per_bit() const {
  // Rounds up: 1601 sectors give 3200 / 1600 = 2 and 3201 give 4800 / 1600 = 3. The result is at
  // least 1, so marked_used can divide by it.
  return total_ <= kBitmapBits ? 1 : (total_ + kBitmapBits - 1) / kBitmapBits;
}

bool FileSystem::marked_used(unsigned n) const {
  unsigned bit = n / sectors_per_bit();
  if (bit >= kBitmapBits) return false;
  // The lowest bit of a byte stands for the lowest unit: with one sector a bit, sector 10 is bit 2
  // of the bitmap's second byte.
  std::size_t at = vib::allocation_bitmap + bit / kBitsPerByte;
  return (byte_or_zero(volume_, at) >> (bit % kBitsPerByte)) & 1u;
}

Bytes describe_claim(const FileSystem& disk, const SectorClaim& claim) {
  // A descriptor that could not be read has no name: its sector stands for it.
  auto name = [&] {
    // Looked up just for descriptor and file_data claims; with the other owners claim.file refers
    // to no file.
    const DiskFile& file = disk.files()[claim.file];
    if (!file.name.empty()) return file.name;
    return "the file in sector " + std::to_string(file.descriptor_sector);
  };
  switch (claim.owner) {
    case SectorOwner::volume_block: return "the volume information block";
    case SectorOwner::index: return "the file descriptor index";
    case SectorOwner::descriptor: return "the file descriptor record of " + name();
    case SectorOwner::file_data: return "sector " + std::to_string(claim.file_sector) + " of " + name();
    case SectorOwner::none: break;
  }
  return "free space";
}

Bytes describe_sector(const FileSystem& disk, unsigned n) {
  if (n >= disk.total_sectors()) return "sector " + std::to_string(n) + " beyond the disk";
  return describe_claim(disk, disk.use(n).first);
}

}  // namespace ti
