// SPDX-License-Identifier: MIT
#include "retrack/write_track_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "base/steps.h"
#include "disk/cut_sector_image.h"
#include "disk/sector_layout.h"
#include "disk/track_damage.h"
#include "disk/track_reader.h"
#include "disk/track_walk.h"
#include "files/files.h"
#include "formats/hfe_writer.h"
#include "formats/pc99_writer.h"
#include "formats/written_disk.h"
#include "retrack/channel_track_source.h"
#include "retrack/open_own_image.h"
#include "retrack/sector_map.h"
#include "retrack/volume_info.h"

namespace ti {
namespace {

namespace step {
// Converts the image on the image channel to an HFE or PC99 track image. The volume information
// block is looked for in the first sector, then through the track reader, and its values give the
// geometry for either kind of input. Damage is reported before the output is opened. The chosen
// writer then gets the geometry, one of two DiskSectors sources and a sink on the output channel.
// Committing the replacement is the last file step, and both channels share the session's Files.
constexpr std::uint16_t announce = 1;
constexpr std::uint16_t open_image = 2;
constexpr std::uint16_t volume_check = 3;
constexpr std::uint16_t find_damage = 4;
constexpr std::uint16_t write_image = 5;
constexpr std::uint16_t close_files = 6;
}  // namespace step

// Holds only a reference to Files, and the output channel must be open before the first write.
class ChannelSink : public ImageSink {
 public:
  explicit ChannelSink(Files& files) : files_(files) {}
  void write(const char* bytes, std::size_t n) override {
    files_.write(kOutputChannel, BytesView(bytes, n));
  }

 private:
  Files& files_;
};

// A sector image's tracks, read from channel 1; what lies beyond its end is zeros.
class SectorImageTracks : public DiskSectors {
 public:
  SectorImageTracks(Files& files, unsigned per_track)
      : files_(files), buffer_(std::size_t{per_track} * kSectorSize) {}
  // The pointer returned is into the one buffer, so its contents last only until the next call.
  const char* track(std::uint64_t t) override {
    // Tracks lie end to end, each as long as the buffer: with 9 sectors a track, track 2 starts at
    // sector 18.
    std::size_t got = files_.read_at(kImageChannel, t * buffer_.size(), buffer_.data(), buffer_.size());
    // The buffer is used again for every track, so without this fill a short read would leave
    // bytes of an earlier track behind the new ones.
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), '\0');
    return buffer_.data();
  }

 private:
  Files& files_;
  std::vector<char> buffer_;
};

// A track image's tracks through the track reader, in the sector image's order.
class TrackImageTracks : public DiskSectors {
 public:
  TrackImageTracks(TrackImageReader& reader, const SectorImageOrder& order, unsigned per_track)
      : reader_(reader), order_(order), buffer_(std::size_t{per_track} * kSectorSize) {}
  const char* track(std::uint64_t t) override {
    // Cleared first because a block may have no track in the image, and a track may have fewer
    // sectors than the buffer has room for; what is not copied over stays zero.
    std::fill(buffer_.begin(), buffer_.end(), '\0');
    // Blocks at or past block_count() are never looked up in the order; they come out as zeros
    // like a block without a track.
    std::optional<std::uint64_t> image_track =
        t < order_.block_count() ? order_.track_of_block(t) : std::nullopt;
    if (!image_track) return buffer_.data();
    const TrackSectors& sectors = reader_.read_track(*image_track);
    // The copy relies on sector_count() being at most the per_track that sized the buffer. The
    // damage step lays the reader out with that same number before this runs.
    for (unsigned s = 0; s < sectors.sector_count(); ++s)
      std::memcpy(buffer_.data() + std::size_t{s} * kSectorSize, sectors.data(s), kSectorSize);
    return buffer_.data();
  }

 private:
  TrackImageReader& reader_;
  const SectorImageOrder& order_;
  std::vector<char> buffer_;
};

const char* extension_of(OutputKind kind) {
  switch (kind) {
    case OutputKind::hfe: return ".HFE";
    case OutputKind::pc99: return ".DTK";
    // Leaves the switch for the final return. With no default label, a compiler can still warn
    // when a new OutputKind is not handled here.
    case OutputKind::v9: break;
  }
  return ".V9";
}

}  // namespace

// Returns stop only when the volume check fails. The other refusals return next, and a zero sector
// count or impossible geometry is raised as a run-time error instead.
Outcome write_track_image(Session& session, const ImageName& image, OutputKind kind) {
  Files& files = session.files;
  Steps steps(session.handler, procedure::write_track_image);
  const Bytes output_name = image.base + extension_of(kind);
  const Bytes image_name = image.base + image.extension;

  steps.run(step::announce, Line::before_output, [&] {
    session.console.print_line("Converting  " + image_name + " > " + output_name);
  });
  // Compared in capitals, so that games.hfe converted to HFE is also seen as its own output. This
  // has to come before the image is opened.
  if (upper_ascii(image_name) == upper_ascii(output_name)) {
    session.diagnose(image_name + ": not converted: " + output_name +
                     " would replace the image itself");
    session.record.note_damage();
    return Outcome::next;
  }
  if (!open_own_image(session, steps, step::open_image, image, output_name)) return Outcome::next;

  // The volume information block: sector 0 of a sector image, else the first data
  // field of a track image.
  ChannelTrackSource source(files);
  TrackImageInput input;
  TrackImageReader& reader = TrackImageReader::for_the_run();
  bool sector_image = false;
  Bytes refusal;
  std::array<char, kSectorSize> volume{};
  std::size_t volume_size = 0;
  bool passed = steps.run(step::volume_check, Line::before_output, [&] {
    // A file shorter than a sector gives a smaller volume_size, and the checks below go by that
    // size, not by the array's.
    volume_size = files.read_at(kImageChannel, 0, volume.data(), volume.size());
    BytesView field(volume.data(), volume_size);
    // A file that ends before the mark skips substr and is tried as a track image.
    if (volume_size > static_cast<std::size_t>(vib::volume_mark) &&
        volume_check(field.substr(vib::volume_mark, vib::volume_mark_size))) {
      sector_image = true;
      return true;
    }
    if (!input.open(source, refusal)) return false;
    if (input.format() == TrackFormat::pc99) source.take_whole();
    reader.open(input.tracks());
    std::optional<BytesView> found = reader.first_data_field();
    // volume_info_of reads up to the sectors-per-track byte without testing the size itself, so a
    // shorter field is turned down here.
    if (!found || found->size() <= static_cast<std::size_t>(vib::sectors_per_track)) return false;
    volume_size = found->size();
    // Goes into the same array that the sector image fills, so the geometry is decoded in one
    // place for both.
    std::memcpy(volume.data(), found->data(), volume_size);
    return volume_check(found->substr(vib::volume_mark, vib::volume_mark_size));
  });
  if (!passed) {
    session.console.print_text(image_name);
    session.console.print_line(" is not a PC99 disk.");
    if (!refusal.empty()) session.diagnose(image_name + ": is " + refusal + ", which is not read");
    return Outcome::stop;
  }

  // Only the bytes really read are passed. With the whole array, geometry bytes cut off by a short
  // field would count as present zeros.
  const VolumeInfo info = volume_info_of(BytesView(volume.data(), volume_size));
  const unsigned total = info.total_sectors;
  const unsigned per_track = info.sectors_per_track;
  const DiskSides sides = info.sides;
  // Runs before per_track is used for anything else, so a count of zero raises its error here and
  // never reaches the geometry or the buffers.
  const unsigned tracks = track_count(info);
  std::optional<DiskGeometry> geometry = disk_geometry(total, per_track, sides);
  if (!geometry) raise_error(err::illegal_function_call);
  if (kind == OutputKind::hfe && !fits_in_hfe(*geometry)) {
    session.diagnose(image_name + ": not converted: " + std::to_string(per_track) +
                     " sectors a track do not fit in the tracks of an HFE image");
    session.record.note_damage();
    return Outcome::next;
  }

  // A track image's damage, named track by track in the image's order, before anything
  // is written, as a conversion to a sector image names it.
  SectorImageOrder order(tracks, second_side_blocks(total, per_track, sides));
  // The map is of the track image read: a sector image has none to show.
  SectorMap map(!sector_image && session.command_line.has("--map"));
  if (sector_image) {
    // A sector image that has lost its end is written whole, its missing sectors as
    // zeros, and says so as unspool does.
    steps.run(step::find_damage, Line::before_output, [&] {
      if (std::optional<Bytes> cut = cut_sector_image_line(image_name, total, files.size(kImageChannel))) {
        session.diagnose(*cut);
        session.record.note_damage();
      }
    });
  } else {
    steps.run(step::find_damage, Line::before_output, [&] {
      // The reader must know the layout before walk_tracks goes through it, and the write step
      // reads through the same layout.
      reader.lay_out(tracks, per_track, second_side_blocks(total, per_track, sides));
      bool damaged = false;
      DamageNames names;
      Bytes damage_line;
      TrackWalk walk;
      walk.layout_line = [&](BytesView line, bool damage) {
        session.diagnose(line);
        damaged = damaged || damage;
      };
      walk.track = [&](std::uint64_t t, const TrackSectors& track) {
        // Added ahead of the early return, so that undamaged tracks are in the map too.
        map.add(track, t, names, input.flux());
        if (!track.damaged()) return;
        names.ensure(t);
        damaged = true;
        each_damage_line(damage_line, image_name, track, per_track, t, names,
                         [&](BytesView line, bool on_console) { session.say(line, on_console); });
      };
      // A walk that begins again reports its tracks again; without the clear, those already added
      // would count twice in the totals.
      walk.refused = [&] { map.clear(); };
      walk_tracks(reader, image_name, tracks, per_track, order, names, walk);
      if (std::optional<CutImage> cut = reader.cut_image()) {
        names.ensure(std::nullopt);
        session.diagnose(cut_image_line(image_name, *cut, tracks, names));
        damaged = true;
      }
      // Noted once for the image, however many lines were said; the image is still written.
      if (damaged) session.record.note_damage();
    });
  }

  steps.run(step::write_image, Line::before_output, [&] {
    // Opened only now, so each refusal above returns with no output begun.
    files.open_replacement(kOutputChannel, output_name);
    ChannelSink sink(files);
    SectorImageTracks from_sectors(files, per_track);
    TrackImageTracks from_tracks(reader, order, per_track);
    // Both sources are built, but only the chosen one is asked for tracks; building them reads
    // nothing. The cast gives the two arms of the conditional a common type.
    DiskSectors& sectors = sector_image ? static_cast<DiskSectors&>(from_sectors) : from_tracks;
    if (kind == OutputKind::hfe)
      write_hfe(*geometry, sectors, sink);
    else
      write_pc99(*geometry, sectors, sink);
  });
  steps.run(step::close_files, Line::before_output, [&] {
    // The sources read the image while the output is being written, so its channel can close only
    // after the write step.
    files.close(kImageChannel);
    files.commit_replacement(kOutputChannel);
  });
  map.print(session, image_name, reader, order, per_track, input.flux() != nullptr);
  return Outcome::next;
}

}  // namespace ti
