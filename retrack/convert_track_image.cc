// SPDX-License-Identifier: MIT
#include "retrack/convert_track_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "files/files.h"
#include "base/run_time_error.h"
#include "disk/sector_layout.h"
#include "base/steps.h"
#include "retrack/reverse_second_side.h"
#include "retrack/sector_image_writer.h"
#include "disk/track_fields.h"

namespace ti {
namespace {

// Step numbers of the procedure, the second half of a report's code location.
namespace step {
constexpr std::uint16_t announce = 1;
constexpr std::uint16_t open_image = 2;
constexpr std::uint16_t volume_check = 3;
constexpr std::uint16_t rewind = 4;
constexpr std::uint16_t convert_tracks = 5;
constexpr std::uint16_t close_files = 6;
constexpr std::uint16_t second_side = 7;
}  // namespace step

const Bytes kSectorImageExtension = ".V9";

// The one disk size that never gets the second-side pass: 40 tracks, one side, 9 sectors.
constexpr unsigned kSingleSidedTotal = 360;

// What the converter takes from the volume information block.
struct VolumeInfo {
  unsigned total_sectors = 0;
  unsigned sectors_per_track = 0;
  DiskSides sides;
  bool marked = false;  // the volume mark passed the check
};

unsigned char byte_at(const Bytes& field, std::size_t offset) {
  return static_cast<unsigned char>(field[offset]);
}

// Reads the volume information block from the first data field of the image. The total
// and the sectors per track are needed as values: a field too short to hold them is
// error 5. A volume mark cut short fails the check; the geometry bytes, used only to find
// the second side, count as absent when the field ends before them.
VolumeInfo read_volume_info(TrackFieldReader& reader) {
  Bytes field;
  reader.first_data_field(field);
  if (field.size() <= static_cast<std::size_t>(vib::sectors_per_track))
    raise_error(err::illegal_function_call);
  VolumeInfo info;
  info.total_sectors = big_endian_value(byte_at(field, vib::total_sectors),
                                        byte_at(field, vib::total_sectors + 1));
  info.sectors_per_track = byte_at(field, vib::sectors_per_track);
  info.marked = volume_check(BytesView(field).substr(vib::volume_mark, vib::volume_mark_size));
  if (field.size() > static_cast<std::size_t>(vib::sides)) {
    info.sides.tracks_per_side = byte_at(field, vib::tracks_per_side);
    info.sides.sides = byte_at(field, vib::sides);
  }
  return info;
}

// Whole tracks only: the total divided by the sectors per track, rounded down. Dividing
// by zero fails as the arithmetic of the format's home system does: 0 / 0 overflows,
// anything else is a division by zero.
unsigned track_count(const VolumeInfo& info) {
  if (info.sectors_per_track == 0)
    raise_error(info.total_sectors == 0 ? err::overflow : err::division_by_zero);
  return info.total_sectors / info.sectors_per_track;
}

// The data fields of one track, filed under the sector numbers of their ID fields. Any
// byte can be a sector number, so there is an entry for each.
class SectorTable {
 public:
  void clear() { present_.fill(false); }
  Bytes& store(unsigned char sector) {
    present_[sector] = true;
    return fields_[sector];
  }
  const Bytes* find(unsigned sector) const {
    return sector < fields_.size() && present_[sector] ? &fields_[sector] : nullptr;
  }

 private:
  static constexpr std::size_t kEntries = 256;
  std::array<Bytes, kEntries> fields_;
  std::array<bool, kEntries> present_{};
};

// Collects one track's sectors, then writes sectors 0 .. sectors per track - 1 in order.
// A data field cut short by the end of the image is written as it is; a sector that the
// track lacks is written as zeros and reported.
void convert_track(Session& session, TrackFieldReader& reader, SectorTable& table,
                   SectorImageWriter& output, unsigned sectors_per_track, unsigned track) {
  table.clear();
  for (unsigned collected = 0; collected < sectors_per_track; ++collected) {
    IdField id = reader.next_id_field();
    reader.next_data_field(table.store(id.sector));
  }
  static const Bytes kZeroSector(kSectorSize, '\0');
  for (unsigned sector = 0; sector < sectors_per_track; ++sector) {
    const Bytes* field = table.find(sector);
    if (!field) {
      session.console.print_line("  No sector " + std::to_string(sector) + " on track " +
                                 std::to_string(track) + ": written as zeros");
      field = &kZeroSector;
    }
    output.append(*field);
  }
}

// How the output of an image is written: the second side to be put in order, if any,
// and where (sector_image_writer.h).
struct OutputPlan {
  std::optional<BlockRun> run;
  std::uint64_t block_length = 0;
  std::uint64_t full_size = 0;
};

OutputPlan plan_output(const VolumeInfo& info) {
  OutputPlan plan;
  // No sectors per track: the conversion fails on its division, with nothing to plan.
  if (info.sectors_per_track == 0) return plan;
  plan.block_length = std::uint64_t{info.sectors_per_track} * kSectorSize;
  plan.full_size = std::uint64_t{info.total_sectors / info.sectors_per_track} * plan.block_length;
  if (info.total_sectors != kSingleSidedTotal)
    plan.run = second_side_blocks(info.total_sectors, info.sectors_per_track, info.sides);
  return plan;
}

}  // namespace

Outcome convert_track_image(Session& session, const ImageName& image) {
  Files& files = session.files;
  Steps steps(session.handler, procedure::convert_track_image);
  const Bytes output_name = image.base + kSectorImageExtension;
  TrackFieldReader reader(files, kImageChannel);

  steps.run(step::announce, Line::before_output, [&] {
    session.console.print_line("Converting  " + image.base + image.extension + " > " +
                               output_name);
  });
  steps.run(step::open_image, Line::before_output,
            [&] { files.open(kImageChannel, image.path, OpenMode::image); });

  // The output is opened only once the image has passed the check, so that a rejected
  // image leaves an existing sector image of its name as it was. Where the second side is
  // reordered in the file, the file is read back too.
  VolumeInfo info;
  OutputPlan plan;
  std::optional<SectorImageWriter> output;
  bool passed = steps.run(step::volume_check, Line::before_output, [&] {
    info = read_volume_info(reader);
    if (!info.marked) return false;
    plan = plan_output(info);
    output.emplace(files, plan.run, plan.block_length, plan.full_size);
    files.open(kOutputChannel, output_name,
               output->leaves_pass_to_file() ? OpenMode::output_update : OpenMode::output);
    return true;
  });
  if (!passed) {
    session.console.print_text(image.base + image.extension);
    session.console.print_line(" is not a PC99 disk.");
    return Outcome::stop;
  }

  steps.run(step::rewind, Line::before_output, [&] { files.set_position(kImageChannel, 1); });
  steps.run(step::convert_tracks, Line::before_output, [&] {
    try {
      unsigned tracks = track_count(info);
      SectorTable table;
      for (unsigned track = 0; track < tracks; ++track)
        convert_track(session, reader, table, *output, info.sectors_per_track, track);
      output->complete();
    } catch (...) {
      output->write_out_as_received();
      throw;
    }
  });
  const bool pass_on_file = output->leaves_pass_to_file();
  steps.run(step::close_files, Line::before_output, [&] {
    files.close(kImageChannel);
    // The pass works on the file through the handle this conversion wrote it with.
    if (pass_on_file)
      files.flush(kOutputChannel);
    else
      files.close(kOutputChannel);
  });
  if (pass_on_file) {
    steps.run(step::second_side, Line::before_output,
              [&] { reverse_second_side(session, *plan.run, plan.block_length); });
  }
  return Outcome::next;
}

}  // namespace ti
