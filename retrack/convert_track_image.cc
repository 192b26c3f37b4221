// SPDX-License-Identifier: MIT
#include "retrack/convert_track_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "base/steps.h"
#include "disk/sector_layout.h"
#include "disk/track_damage.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"
#include "disk/track_walk.h"
#include "files/files.h"
#include "flux/flux_damage.h"
#include "flux/flux_track_image.h"
#include "formats/image_format.h"
#include "retrack/channel_track_source.h"
#include "retrack/open_own_image.h"
#include "retrack/sector_map.h"
#include "retrack/sector_image_sink.h"
#include "retrack/volume_info.h"

namespace ti {
namespace {

// Step numbers of the procedure, the second half of a report's code location.
namespace step {
constexpr std::uint16_t announce = 1;
constexpr std::uint16_t open_image = 2;
constexpr std::uint16_t volume_check = 3;
constexpr std::uint16_t convert_tracks = 5;
constexpr std::uint16_t close_files = 6;
}  // namespace step

const Bytes kSectorImageExtension = ".V9";

// Reads the volume information block from the first data field of the image. The total
// and the sectors per track are needed as values: an image without a data field, or one
// too short to hold them, is error 5.
VolumeInfo read_volume_info(TrackImageReader& reader) {
  std::optional<BytesView> found = reader.first_data_field();
  if (!found || found->size() <= static_cast<std::size_t>(vib::sectors_per_track))
    raise_error(err::illegal_function_call);
  return volume_info_of(*found);
}


// Converts every track into its place in the sector image on channel 2, each track's
// sectors in ascending order (sector_image_sink.h: the whole image in one write, or a
// larger disk in gathered writes straight from the track buffer). Written track by
// track, each track's damage is reported after every track before it was written, as
// when each goes out on its own.
void convert_tracks(Session& session, const ImageName& image, const VolumeInfo& info,
                    TrackImageReader& reader, const FluxTrackImage* flux,
                    SectorImageOrder& order_out, SectorMap& map) {
  Files& files = session.files;
  const unsigned tracks = track_count(info);
  const unsigned per_track = info.sectors_per_track;
  const Bytes image_name = image.base + image.extension;
  reader.lay_out(tracks, per_track,
                 second_side_blocks(info.total_sectors, per_track, info.sides));
  // A flux image double-stepped is read as its disk's own tracks: the reader sees none.
  if (flux && flux->double_stepped()) session.diagnose(double_stepped_line(image_name, tracks));
  bool damaged = false;
  // Where each track goes, as the layout has it now: the sink's size is taken from it
  // (the walk takes it again, the same, and anew when the reader starts again).
  SectorImageOrder order(tracks, reader.second_side());
  DamageNames names;
  const std::uint64_t block_length = std::uint64_t{per_track} * kSectorSize;
  std::vector<HostSlice> slices(per_track);
  SectorImageSink waiting(files, block_length, order.block_count());
  Bytes damage_line;
  TrackWalk walk;
  walk.layout_line = [&](BytesView line, bool damage) {
    session.diagnose(line);
    damaged = damaged || damage;
  };
  // The sectors waiting point into the track buffer: out before it is read again.
  walk.before_read = [&](std::uint64_t t) {
    if (!reader.keeps_sectors_through(t)) waiting.flush();
  };
  walk.refused = [&] {
    waiting.flush();
    map.clear();
  };
  walk.track = [&](std::uint64_t t, const TrackSectors& track) {
    if (track.damaged()) {
      waiting.flush();
      // The file system, read for the lines, takes the track buffer: the track again.
      names.ensure(t);
      damaged = true;
      each_track_damage_line(damage_line, image_name, track, per_track, t, names, flux,
                             [&](BytesView line, bool on_console) { session.say(line, on_console); });
    }
    map.add(track, t, names, flux);
    for (unsigned s = 0; s < per_track; ++s) slices[s] = HostSlice{track.data(s), kSectorSize};
    SectorImageOrder::Blocks blocks = order.blocks_of_track(t);
    if (blocks.count == 1) {
      waiting.add(blocks.block[0], slices);
      return;
    }
    for (unsigned i = 0; i < blocks.count; ++i) waiting.put(blocks.block[i], slices);
  };
  walk_tracks(reader, image_name, tracks, per_track, order, names, walk);
  waiting.flush();
  if (std::optional<CutImage> cut = reader.cut_image()) {
    names.ensure(std::nullopt);
    session.diagnose(cut_image_line(image_name, *cut, tracks, names));
    damaged = true;
  }
  // Blocks of the second side that no track fills (a disk shorter than its second side).
  static const char kZeros[kSectorSize] = {};
  for (unsigned s = 0; s < per_track; ++s) slices[s] = HostSlice{kZeros, kSectorSize};
  for (std::uint64_t block : order.zero_blocks()) waiting.put(block, slices);
  waiting.finish();
  if (damaged) session.record.note_damage();
  order_out = order;
}

}  // namespace

Outcome convert_track_image(Session& session, const ImageName& image) {
  Files& files = session.files;
  Steps steps(session.handler, procedure::convert_track_image);
  const Bytes output_name = image.base + kSectorImageExtension;
  const Bytes image_name = image.base + image.extension;

  steps.run(step::announce, Line::before_output, [&] {
    session.console.print_line("Converting  " + image_name + " > " + output_name);
  });
  if (!open_own_image(session, steps, step::open_image, image, output_name)) return Outcome::next;

  // The output is opened only once the image has passed the check, and under a name of
  // its own: it takes the place of an existing sector image of its name only when the
  // conversion is complete (Files::open_replacement).
  ChannelTrackSource source(files);
  TrackImageInput input;  // PC99, HFE, or a flux image read as the track image of its disk
  TrackImageReader& reader = TrackImageReader::for_the_run();
  VolumeInfo info;
  Bytes refusal;
  bool passed = steps.run(step::volume_check, Line::before_output, [&] {
    if (!input.open(source, refusal)) return false;
    if (input.format() == TrackFormat::pc99) source.take_whole();
    reader.open(input.tracks());
    info = read_volume_info(reader);
    if (!info.marked) return false;
    files.open_replacement(kOutputChannel, output_name);
    return true;
  });
  if (!passed) {
    session.console.print_text(image_name);
    session.console.print_line(" is not a PC99 disk.");
    if (!refusal.empty()) session.diagnose(image_name + ": is " + refusal + ", which is not read");
    return Outcome::stop;
  }

  SectorMap map(session.command_line.has("--map"));
  SectorImageOrder order(0, std::nullopt);
  steps.run(step::convert_tracks, Line::before_output,
            [&] { convert_tracks(session, image, info, reader, input.flux(), order, map); });
  steps.run(step::close_files, Line::before_output, [&] {
    files.close(kImageChannel);
    files.commit_replacement(kOutputChannel);
  });
  map.print(session, image_name, reader, order, info.sectors_per_track, input.flux() != nullptr);
  return Outcome::next;
}

}  // namespace ti
