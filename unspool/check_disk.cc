// SPDX-License-Identifier: MIT
#include "unspool/check_disk.h"

#include <cstdint>
#include <optional>
#include <string>

#include "base/run_time_error.h"
#include "disk/file_system.h"
#include "disk/file_system_check.h"
#include "disk/sector_layout.h"
#include "unspool/catalogue.h"
#include "unspool/image_source.h"

namespace ti {
namespace {

// The steps share their numbers with extraction and the catalogue where they do the
// same, so that a report names the same place.
namespace step {
constexpr std::uint16_t read_file_system = 6;
constexpr std::uint16_t print_finding = 13;
constexpr std::uint16_t close_image = 8;
}  // namespace step

constexpr char kTab = '\t';
constexpr BytesView kIndent = "  ";

class DiskCheck : public FindingSink {
 public:
  DiskCheck(Session& session, const ImageName& image)
      : session_(session),
        console_(session.console),
        steps_(session.handler, procedure::extract_image),
        image_(image),
        shown_(image.base + image.extension),
        tsv_(session.command_line.value(kListOption) == "tsv"),
        source_(session.files),
        choice_(session.command_line) {}

  Outcome check() {
    Bytes volume;
    if (!open_disk_image(session_, steps_, image_, source_, volume, false)) return Outcome::stop;
    if (!tsv_) console_.print_line("Check of " + shown_);
    else if (!session_.record.table_heads_printed)
      print_row(check_heads());
    session_.record.table_heads_printed = true;

    FileSystem disk;
    std::optional<std::uint64_t> size;
    steps_.run(step::read_file_system, Line::before_output, [&] {
      disk.read(source_);
      try {
        size = source_.size();
      } catch (const RunTimeError&) {
        // An image whose size the host does not tell is taken as whole.
      }
    });
    // Every file of the disk counts for -n's names, also one without a finding: a
    // name that matches a file is no name that matched nothing.
    for (const DiskFile& file : disk.files())
      if (!file.name.empty()) choice_.takes(file.name);
    disk_ = &disk;
    check_file_system(disk, size, *this);
    if (TrackImageSectors* track = source_.track_sectors()) {
      recording(disk, track->mfm());
      steps_.run(step::read_file_system, Line::before_output, [&] {
        track->each_damaged_sector(shown_, [&](std::optional<std::uint64_t> sector, BytesView words) {
          if (sector)
            damaged_sector(disk, *sector, words);
          else
            found(CheckFinding{"", "", Bytes(words), true, false, {}});
        });
      });
    }
    steps_.run(step::close_image, Line::before_output, [&] { source_.close(); });
    disk_ = nullptr;
    choice_.say_unmatched(session_, shown_);

    if (!tsv_) {
      console_.print_line(shown_ + ": " +
                          (findings_ == 0 ? Bytes("nothing wrong")
                                          : std::to_string(findings_) +
                                                (findings_ == 1 ? " finding" : " findings")));
      console_.print_line("");
    }
    if (findings_ > 0) session_.record.note_damage();
    return Outcome::next;
  }

  void found(const CheckFinding& finding) override {
    if (disk_ && !for_the_files_taken(finding, *disk_, choice_)) return;
    ++findings_;
    steps_.run(step::print_finding, Line::before_output, [&] {
      if (tsv_)
        print_row(tsv_field(shown_) + kTab + finding.sectors + kTab + tsv_field(finding.files) +
                  kTab + tsv_field(finding.text));
      else
        console_.print_line(Bytes(kIndent) + finding_line(finding));
    });
  }

 private:
  // A row of the table: data for standard output alone, ended by a line feed as a
  // script reads it (as the catalogue's).
  void print_row(BytesView row) {
    console_.write_data(row);
    console_.write_data("\n");
  }

  // The density of the volume information block against the recording of a track
  // image's tracks: FM is single density, MFM double or high. A density byte of 0 (an
  // older formatter) says nothing.
  void recording(const FileSystem& disk, bool mfm) {
    const unsigned char density = byte_or_zero(disk.volume_block(), vib::density);
    if (density == 0 || (density == density_code::single) != mfm) return;
    found(CheckFinding{"0", "",
                       "the volume information block gives " +
                           Bytes(density == density_code::single ? "single" : "double or high") +
                           " density, the tracks are recorded in " +
                           Bytes(mfm ? "MFM (double density)" : "FM (single density)"),
                       false, false});
  }

  // A damaged sector of a track image, with what it holds.
  void damaged_sector(const FileSystem& disk, std::uint64_t sector, BytesView words) {
    CheckFinding finding;
    finding.sectors = std::to_string(sector);
    finding.text = Bytes(words);
    if (sector < disk.total_sectors()) {
      const SectorUse& use = disk.use(static_cast<unsigned>(sector));
      finding.text += " (" + describe_sector(disk, static_cast<unsigned>(sector)) + ")";
      if (use.first.owner == SectorOwner::descriptor || use.first.owner == SectorOwner::file_data) {
        const DiskFile& file = disk.files()[use.first.file];
        if (!file.name.empty()) {
          finding.files = file.name;
          finding.file_numbers.push_back(use.first.file);
        }
        finding.changes_contents = true;
      }
    }
    found(finding);
  }

  Session& session_;
  Console& console_;
  Steps steps_;
  const ImageName& image_;
  Bytes shown_;
  bool tsv_;
  unsigned findings_ = 0;
  ImageSource source_;  // the sector image, or a track image read as one
  FileChoice choice_;   // the files that -n names, or all
  const FileSystem* disk_ = nullptr;  // while its findings come
};

}  // namespace

Bytes check_heads() { return "image\tsectors\tfiles\tfinding"; }

bool for_the_files_taken(const CheckFinding& finding, const FileSystem& disk, FileChoice& choice) {
  if (finding.file_numbers.empty()) return true;
  for (unsigned n : finding.file_numbers)
    if (choice.takes(disk.files()[n].name)) return true;
  return false;
}

Outcome check_disk(Session& session, const ImageName& image) {
  return DiskCheck(session, image).check();
}

}  // namespace ti
