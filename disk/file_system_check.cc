// SPDX-License-Identifier: MIT
#include "disk/file_system_check.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ti {
namespace {

// Compares a disk already read into a FileSystem with itself and hands each contradiction to a
// FindingSink as it is met. check_file_system makes a Checker for a single run, which goes from
// the volume block to the index, the descriptors, the sector claims and last the bitmap. The
// checks work on the stored blocks, files and claim map and read no sector again. They all report
// through found, which turns file numbers into names; each_group joins neighbouring sectors with
// the same trouble, so that a long run gives one finding instead of hundreds.
constexpr BytesView kDiskMark = "DSK";
constexpr char kFirstPrintable = '!';
constexpr char kLastPrintable = '~';

// The density codes of byte 19 and the sectors a track each records: FM up to 9, MFM
// 16 or 18 (10 to 18 taken), high density up to 36.
struct Density {
  // The code as the volume block stores it; code 0 has no row, and check_volume_block passes over
  // it.
  unsigned char code;
  BytesView name;
  unsigned least_sectors, most_sectors;
};
constexpr Density kDensities[] = {
    {density_code::single, "single", 1, 9},
    {density_code::double_density, "double", 10, 18},
    {density_code::high, "high", 19, 36},
};

// Status flag bits that no file type uses: bit 2 and bit 5 are reserved.
constexpr unsigned char kReservedFlags = 0x24;

Bytes number(std::uint64_t n) { return std::to_string(n); }

Bytes counted(std::uint64_t n, BytesView one, BytesView many) {
  return number(n) + " " + Bytes(n == 1 ? one : many);
}

Bytes quoted(BytesView text) {
  Bytes out(1, '"');
  out += text;
  out += '"';
  return out;
}

// The name of a file for the files column and the texts: its TI name, or where its
// descriptor gave none, the sector that stands for it.
Bytes file_label(const DiskFile& file) {
  return file.name.empty() ? "the file in sector " + number(file.descriptor_sector) : file.name;
}

// Clipped to what the record holds, so a record cut inside its name gives a shorter field instead
// of a read past its end.
Bytes name_field(BytesView record, std::size_t size) {
  return Bytes(record.substr(0, std::min(record.size(), size)));
}

class Checker {
 public:
  // Keeps references to disk and sink, so both must outlive the checker. Without image_bytes the
  // comparison of the image's size with the total is left out.
  Checker(const FileSystem& disk, std::optional<std::uint64_t> image_bytes, FindingSink& sink)
      : disk_(disk), image_bytes_(image_bytes), sink_(sink) {}

  void run() {
    check_volume_block();
    check_index();
    for (unsigned k = 0; k < disk_.files().size(); ++k) {
      const DiskFile& file = disk_.files()[k];
      // A repeated entry carries a copy of the earlier file's descriptor, and checking it again
      // would double each finding. An empty descriptor has been reported by check_index.
      if (file.same_as < 0 && !file.descriptor.empty()) check_descriptor(file, k);
    }
    check_claims();
    check_bitmap();
  }

 private:
  // files: the files concerned, as indexes into disk_.files(); a file without a name
  // (its descriptor could not be read) is none.
  void found(Bytes sectors, std::vector<unsigned> files, Bytes text, bool changes_contents = false,
             bool past_the_disk = false) {
    // The names start empty and are filled in below, along with the file numbers.
    CheckFinding finding{std::move(sectors), {}, std::move(text), changes_contents, past_the_disk, {}};
    for (unsigned n : files) {
      const Bytes& name = disk_.files()[n].name;
      if (name.empty()) continue;
      bool again = false;
      // Two different files may share a name: both numbers are kept, but the name is written once,
      // so two files called GAME give "GAME" and not "GAME, GAME".
      for (unsigned earlier : finding.file_numbers) again = again || disk_.files()[earlier].name == name;
      finding.file_numbers.push_back(n);
      if (again) continue;
      if (!finding.files.empty()) finding.files += ", ";
      finding.files += name;
    }
    sink_.found(finding);
  }

  void check_volume_block() {
    BytesView block = disk_.volume_block();
    const unsigned total = disk_.total_sectors();
    // The start is held to the block's size because substr throws when it lies past the end; a
    // short or empty block then gives an empty name, which is reported as no TI name.
    Bytes name = name_field(block.substr(std::min<std::size_t>(block.size(), vib::volume_name)),
                            vib::volume_name_size);
    if (!valid_ti_name(name))
      found("0", {}, "the volume name " + quoted(trimmed_name(name, vib::volume_name_size)) +
                         " is not a TI name");
    if (image_bytes_) {
      std::uint64_t expected = std::uint64_t{total} * kSectorSize;
      if (*image_bytes_ != expected) {
        // Whole sectors are told in sectors, anything else in bytes: 92160 bytes read as 360
        // sectors, but 92000 stay bytes, since 92000 / 256 leaves a remainder.
        Bytes held = *image_bytes_ % kSectorSize == 0
                         ? counted(*image_bytes_ / kSectorSize, "sector", "sectors")
                         : counted(*image_bytes_, "byte", "bytes");
        found("0", {}, "the volume information block gives " + counted(total, "sector", "sectors") +
                           ", the image holds " + held);
      }
    }
    const unsigned per_track = byte_or_zero(block, vib::sectors_per_track);
    const unsigned tracks = byte_or_zero(block, vib::tracks_per_side);
    const unsigned sides = byte_or_zero(block, vib::sides);
    const unsigned char density = byte_or_zero(block, vib::density);
    if (per_track == 0) {
      // Handled before the other geometry checks, because the next branch takes the total modulo
      // per_track.
      found("0", {}, "the volume information block gives 0 sectors a track");
    } else if (tracks == 0 && sides == 0) {
      // An older formatter left bytes 17-19 at 0: the total must still be whole tracks.
      if (total % per_track != 0)
        found("0", {}, "the total of " + number(total) + " sectors is no whole number of tracks of " +
                           number(per_track) + " sectors");
    } else if (std::uint64_t{tracks} * sides * per_track != total) {
      // For example, 40 tracks of 9 sectors on 2 sides make 720; a total of 360 beside them is
      // reported.
      found("0", {}, counted(tracks, "track", "tracks") + " of " + number(per_track) +
                         " sectors on " + counted(sides, "side", "sides") + " make " +
                         number(std::uint64_t{tracks} * sides * per_track) +
                         " sectors, the volume information block gives " + number(total));
    }
    // Without a density code there is nothing to hold the track against, and 0 sectors a track has
    // been reported above.
    if (density != 0 && per_track != 0) {
      const Density* known = nullptr;
      for (const Density& d : kDensities)
        if (d.code == density) known = &d;
      if (!known)
        found("0", {}, "the volume information block gives the density code " + number(density) +
                           ", which no recording has");
      else if (per_track < known->least_sectors || per_track > known->most_sectors)
        found("0", {}, number(per_track) + " sectors a track do not go with " + Bytes(known->name) +
                           " density");
    }
    BytesView mark = block.substr(std::min<std::size_t>(block.size(), vib::volume_mark),
                                  vib::volume_mark_size);
    if (mark != kDiskMark)
      found("0", {}, "the volume mark is " + quoted(mark) + ", not " + quoted(kDiskMark));
  }

  // Goes over the entries twice: first for what is wrong with each entry or with a pair of them,
  // then for the order of the names, which needs just the neighbours that have a descriptor.
  void check_index() {
    const std::vector<DiskFile>& files = disk_.files();
    const unsigned total = disk_.total_sectors();
    if (disk_.index_end() == IndexEnd::cut_short)
      found("1", {}, disk_.index_sector().empty() ? "the file descriptor index cannot be read"
                                                  : "the image ends inside the file descriptor index");
    else if (disk_.index_end() == IndexEnd::no_end_mark)
      found("1", {}, "the file descriptor index has no end mark: 128 entries, where 127 files fit");
    for (std::size_t k = 0; k < files.size(); ++k) {
      const DiskFile& file = files[k];
      // index_entry counts from 0, the text from 1.
      const Bytes entry = "entry " + number(file.index_entry + 1) + " of the file descriptor index";
      if (file.same_as >= 0) {
        const DiskFile& earlier = files[static_cast<std::size_t>(file.same_as)];
        found("1", {static_cast<unsigned>(k)},
              entry + " names sector " + number(file.descriptor_sector) + " again, as entry " +
                  number(earlier.index_entry + 1) + " does");
        // The remaining checks concern the descriptor, and they are made at the entry that named
        // it first.
        continue;
      }
      if (file.descriptor_sector >= total) {
        found(number(file.descriptor_sector), {static_cast<unsigned>(k)},
              entry + " names sector " + number(file.descriptor_sector) + ", beyond the disk's " +
                  number(total) + " sectors");
        // An image longer than the disk's total may still supply this descriptor; then the checks
        // below apply to it as well. Otherwise the finding above already accounts for it.
        if (file.descriptor.empty()) continue;
      }
      if (file.descriptor.empty()) {
        // No file is passed along, since without a descriptor there is no name to show.
        found(number(file.descriptor_sector), {},
              "the file descriptor record that " + entry + " names cannot be read");
        continue;
      }
      if (!file.descriptor_whole())
        found(number(file.descriptor_sector), {static_cast<unsigned>(k)},
              "the image ends inside the file descriptor record of " + file_label(file));
      for (std::size_t j = 0; j < k; ++j) {
        const DiskFile& other = files[j];
        if (other.same_as >= 0 || other.descriptor.empty() || other.name != file.name) continue;
        found(number(other.descriptor_sector) + ", " + number(file.descriptor_sector),
              {static_cast<unsigned>(j), static_cast<unsigned>(k)},
              "two files of the name " + file.name + " in the file descriptor index");
        // Stops at the first earlier match, so three files of one name give two findings, first
        // with second and first with third, and not a third one for the last two.
        break;
      }
    }
    // The TI keeps the index sorted by the names' bytes, blank-padded, so that a
    // file is found by halving.
    std::optional<unsigned> before;
    for (unsigned k = 0; k < files.size(); ++k) {
      const DiskFile& file = files[k];
      if (file.same_as >= 0 || file.descriptor.empty()) continue;
      // The untrimmed fields are compared, blanks included, as this is the order the index is held
      // to. Equal names pass here; they were reported above.
      if (before && name_field(files[*before].descriptor, fdr::file_name_size) >
                        name_field(file.descriptor, fdr::file_name_size))
        found("1", {*before, k},
              "the file descriptor index is not sorted by name: " + file_label(files[*before]) +
                  " stands before " + file_label(file));
      // Moves on even after a finding, so each name is held against its direct predecessor: the
      // order A, D, B, C gives one finding, D before B.
      before = k;
    }
  }

  // Holds the fields of one descriptor against each other and against the chain that read_chain
  // followed. k is the file's place in files(), which the findings carry. A descriptor cut short
  // comes here too; byte_or_zero then gives 0 for the bytes it lacks.
  void check_descriptor(const DiskFile& file, unsigned k) {
    const Bytes at = number(file.descriptor_sector);
    const Bytes label = file_label(file);
    const std::vector<unsigned> concerned{k};
    BytesView record = file.descriptor;
    if (!valid_ti_name(name_field(record, fdr::file_name_size)))
      found(at, concerned, "the file name " + quoted(file.name) + " is not a TI name");
    const unsigned char flags = byte_or_zero(record, fdr::status_flags);
    const bool program = flags & flag::program;
    // The program bit and the variable bit exclude each other, since variable describes records
    // and a program file has none.
    if ((flags & kReservedFlags) || (program && (flags & flag::variable)))
      found(at, concerned, label + ": the status flags " + number(flags) + " give no known type of file");
    const unsigned length = byte_or_zero(record, fdr::record_length);
    const unsigned per_sector = byte_or_zero(record, fdr::records_per_sector);
    const unsigned allocated = sectors_allocated(record);
    const unsigned level3 = level3_records(record);
    // The record fields and the level-3 count are checked for files of records and passed over for
    // programs.
    if (!program) {
      const bool variable = flags & flag::variable;
      if (length == 0) {
        found(at, concerned, label + ": records of 0 bytes");
      } else {
        // Fixed records: as many as fit, 0 for 256 of 1 byte, which the byte cannot hold.
        // Variable ones: from what fit with their length bytes and the sector's end mark
        // (0 for 255 bytes) up to what fixed ones of that length would.
        const unsigned fixed_fit = kSectorSize / length;
        // Variable records of 10 bytes: 255 / 11 = 23 at the least and 256 / 10 = 25 at the most,
        // so 23 to 25 pass. Fixed records of 80 bytes pass with 256 / 80 = 3 and no other number.
        const unsigned least = variable ? (kSectorSize - 1) / (length + 1) : fixed_fit;
        const bool fits = (per_sector >= least && per_sector <= fixed_fit) ||
                          (!variable && length == 1 && per_sector == 0);
        if (!fits)
          found(at, concerned, label + ": " + number(per_sector) + " records a sector, where " +
                               number(variable ? kSectorSize / (length + 1) : fixed_fit) +
                               " of " + number(length) + " bytes fit");
        if (variable) {
          // In a variable file this count is of sectors, in a fixed one of records, hence the two
          // different limits.
          if (level3 > allocated)
            found(at, concerned, label + ": the level-3 count gives " + number(level3) +
                                 " sectors in use, of " + counted(allocated, "sector", "sectors"));
        } else {
          // A stored 0 is replaced by the number that fits, or the product would be 0 and any
          // record count would exceed it. With 10 sectors of 3 records the limit is 30.
          const std::uint64_t hold = std::uint64_t{allocated} * (per_sector ? per_sector : fixed_fit);
          if (level3 > hold)
            found(at, concerned, label + ": " + number(level3) + " records, where its " +
                                 counted(allocated, "sector holds", "sectors hold") + " " +
                                 number(hold));
        }
      }
    }
    // Compared just for a whole descriptor: read_chain skips a partial one, and its 0 chain
    // sectors would look like a contradiction.
    if (file.descriptor_whole() && allocated != file.chain_sectors)
      found(at, concerned, label + ": its file descriptor record gives " +
                           counted(allocated, "sector", "sectors") + ", its data chain holds " +
                           number(file.chain_sectors));
    // The two flags mark the finding as one that changes contents and lies past the disk; the
    // sectors listed are those of the chain beyond the total, not the descriptor's.
    if (file.beyond_disk > 0) found(beyond_disk(file), concerned, label + ": its data chain runs past the disk's " +
                                        number(disk_.total_sectors()) + " sectors", true, true);
    if (file.runs_going_back > 0)
      found(at, concerned, label + ": " +
                           Bytes(file.runs_going_back == 1
                                     ? "1 entry of its data chain goes back below the file sectors "
                                       "before it and holds nothing"
                                     : number(file.runs_going_back) +
                                           " entries of its data chain go back below the file "
                                           "sectors before them and hold nothing"));
  }

  // The sectors of a chain at or beyond the disk's total, in runs.
  Bytes beyond_disk(const DiskFile& file) const {
    Bytes out;
    for (const DataRun& run : file.runs) {
      // Cuts off the part of the run inside the disk: a run of 20 from sector 350 on a disk of 360
      // leaves 360 to 369. A run wholly inside has first at or above end and is passed over.
      unsigned first = std::max(run.start, disk_.total_sectors());
      unsigned end = run.start + run.count;
      if (first >= end) continue;
      if (!out.empty()) out += ", ";
      out += sector_run(first, end - first);
    }
    return out;
  }

  // The words for a claim that holds count sectors in a row.
  Bytes claim_words(const SectorClaim& claim, unsigned count) const {
    // A group keeps the claim of its first sector, so file_sector is where the range begins: file
    // sector 3 with a count of 4 gives "sectors 3-6 of GAME".
    if (claim.owner != SectorOwner::file_data || count == 1) return describe_claim(disk_, claim);
    return "sectors " + sector_run(claim.file_sector, count) + " of " +
           file_label(disk_.files()[claim.file]);
  }

  // Whether next continues a group whose first sector has the claim last, steps sectors further
  // on. For data the file sector must have advanced by as much: from file sector 3, four steps on
  // must be file sector 7. The other owners carry no file sector to compare.
  static bool follows(const SectorClaim& next, const SectorClaim& last, unsigned steps) {
    return next.owner == last.owner && next.file == last.file &&
           (next.owner != SectorOwner::file_data || next.file_sector == last.file_sector + steps);
  }

  // A group of sectors in a row whose claims follow each other.
  struct Group {
    unsigned first = 0;
    unsigned count = 0;
    SectorUse use;
  };

  template <class Wanted, class Say>
  void each_group(Wanted&& wanted, bool both_claims, Say&& say) {
    // Walks the disk once and calls say for each closed group. A group ends at a sector that is
    // not wanted or whose claim does not follow. With both_claims the second claim and the number
    // of claims must match too, because the text then speaks of both for the whole group.
    std::optional<Group> group;
    for (unsigned n = 0; n < disk_.total_sectors(); ++n) {
      const SectorUse& use = disk_.use(n);
      if (!wanted(n, use)) {
        if (group) say(*group);
        group.reset();
        continue;
      }
      if (group && group->first + group->count == n && follows(use.first, group->use.first, group->count) &&
          (!both_claims || (use.claims == group->use.claims &&
                            follows(use.second, group->use.second, group->count)))) {
        ++group->count;
        continue;
      }
      if (group) say(*group);
      group = Group{n, 1, use};
    }
    // A group that reaches the last sector has no later sector to close it.
    if (group) say(*group);
  }

  // The files a sector's claims name.
  static std::vector<unsigned> files_of(const SectorUse& use) {
    // The volume block and the index belong to no file and add nothing. A chain that crosses
    // itself gives its file twice; found writes the name once.
    std::vector<unsigned> out;
    for (const SectorClaim* claim : {&use.first, &use.second})
      if (claim->owner == SectorOwner::descriptor || claim->owner == SectorOwner::file_data)
        out.push_back(claim->file);
    return out;
  }

  void check_claims() {
    each_group([](unsigned, const SectorUse& use) { return use.claims >= 2; }, true,
               [&](const Group& g) {
                 const SectorUse& use = g.use;
                 // Shared data sectors are marked as changing contents; an overlap of just
                 // descriptors and system sectors is not.
                 bool data = use.first.owner == SectorOwner::file_data ||
                             use.second.owner == SectorOwner::file_data;
                 Bytes text;
                 // Both claims from one chain get their own wording, as "claimed by" would name
                 // the same file as if it were two.
                 if (use.first.owner == SectorOwner::file_data &&
                     use.second.owner == SectorOwner::file_data && use.first.file == use.second.file)
                   text = "the data chain of " + file_label(disk_.files()[use.first.file]) +
                          " comes back over them: " + claim_words(use.first, g.count) + " and " +
                          claim_words(use.second, g.count);
                 else
                   text = "claimed by " + claim_words(use.first, g.count) + " and " +
                          claim_words(use.second, g.count);
                 // Just two claims are kept by name; the rest are a number, so 4 claims end in
                 // "and 2 more".
                 if (use.claims > 2) text += ", and " + number(use.claims - 2) + " more";
                 found(sector_run(g.first, g.count), files_of(use), text, data);
               });
  }

  void check_bitmap() {
    // In use, marked free.
    each_group([&](unsigned n, const SectorUse& use) { return use.claims > 0 && !disk_.marked_used(n); },
               false, [&](const Group& g) {
                 // Passes on the first claim alone, since the text names no other and the groups
                 // were formed without comparing second claims.
                 found(sector_run(g.first, g.count), files_of(SectorUse{g.use.first, {}, 1}),
                       claim_words(g.use.first, g.count) + ", in use, " +
                           Bytes(g.count == 1 ? "is" : "are") + " marked free in the bitmap");
               });
    // Marked in use, used by nothing: where a bit stands for several sectors, by nothing
    // of its unit. Where the index or a descriptor cannot be read whole, a chain not
    // known may use any sector: nothing is said.
    if (disk_.index_end() == IndexEnd::cut_short) return;
    // A single partial descriptor is enough to give up the rest of the check.
    for (const DiskFile& file : disk_.files())
      if (!file.descriptor_whole()) return;
    const unsigned unit = disk_.sectors_per_bit();
    auto unit_unused = [&](unsigned n) {
      // The first sector of n's unit: with 2 sectors a bit, sector 7 belongs to the unit 6-7, and
      // one claim on either explains the bit. The loop also stops at the total, because the last
      // unit may reach past the disk.
      unsigned first = n - n % unit;
      for (unsigned s = first; s < first + unit && s < disk_.total_sectors(); ++s)
        if (disk_.use(s).claims > 0) return false;
      return true;
    };
    // Collected into a single finding, unlike the groups above: unused sectors 5, 6 and 9 give
    // "5-6, 9" and a count of 3.
    Bytes runs;
    unsigned count = 0;
    unsigned start = 0, length = 0;  // the run so far
    auto close = [&] {
      if (length == 0) return;
      if (!runs.empty()) runs += ", ";
      runs += sector_run(start, length);
      // A length of 0 means no run is open, so repeated calls add nothing.
      length = 0;
    };
    for (unsigned n = 0; n < disk_.total_sectors(); ++n) {
      if (disk_.marked_used(n) && unit_unused(n)) {
        ++count;
        if (length == 0) start = n;
        ++length;
      } else {
        close();
      }
    }
    // Writes out a run that lasts to the end of the disk.
    close();
    if (count > 0)
      found(runs, {}, counted(count, "sector", "sectors") + " marked in use in the bitmap that nothing uses");
  }

  const FileSystem& disk_;
  std::optional<std::uint64_t> image_bytes_;
  FindingSink& sink_;
};

}  // namespace

Bytes sector_run(unsigned first, unsigned count) {
  // The end is inclusive: 5 with a count of 3 gives "5-7", and a count of 0 or 1 gives the first
  // number alone.
  return count <= 1 ? number(first) : number(first) + "-" + number(first + count - 1);
}

Bytes finding_line(const CheckFinding& finding) {
  if (finding.sectors.empty()) return finding.text;
  // Tells one sector from several by the separators in the text itself: "12" takes "sector", while
  // "5-7" and "3, 9" take "sectors".
  bool several = finding.sectors.find_first_of("-,") != Bytes::npos;
  return Bytes(several ? "sectors " : "sector ") + finding.sectors + ": " + finding.text;
}

bool valid_ti_name(BytesView field) {
  // Trailing blanks are padding and are not judged; a field that is empty or all blank has no name
  // and fails.
  std::size_t end = field.find_last_not_of(' ');
  if (end == BytesView::npos) return false;
  for (std::size_t i = 0; i <= end; ++i) {
    char c = field[i];
    // A blank lies below '!', so one inside the name fails, as in "MY GAME". Bytes from 0x80 up
    // fail whether char is signed or not: they are negative or above '~'.
    if (c < kFirstPrintable || c > kLastPrintable || c == '.') return false;
  }
  return true;
}

void check_file_system(const FileSystem& disk, std::optional<std::uint64_t> image_bytes,
                       FindingSink& sink) {
  // The checker lives for this one call, so its references to disk and sink do not outlast it.
  Checker(disk, image_bytes, sink).run();
}

}  // namespace ti
