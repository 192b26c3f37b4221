// SPDX-License-Identifier: MIT
#pragma once
// Reading a PC99 track image (track_layout.h) track by track, each track on its own, so
// that damage in one track never shifts a sector of another.
//
// Where the tracks lie: when the image's length is whole tracks of FM or MFM, the disk's
// count or twice it, or the image is cut short (or runs on) and every track there begins
// and ends with the bytes the first one does (a tool writes the same gap and sync bytes
// on each), track t is read from byte t x track length on; the recording is told by the
// sync bytes before the first ID mark. Otherwise the tracks are told apart by the cylinder and side
// numbers of their ID fields (a new pair starts a new track); in images whose ID fields
// all carry the same numbers, as some tools write them, every sectors-per-track ID
// fields form a track.
//
// Within a track the marks are found with a word-wide search, and every field whose
// length is known (ID field, data field, check bytes) is jumped over, so that a mark
// value inside a field is never taken for a mark. A data field belongs to the ID field
// before it only when no other ID mark lies between them. Check bytes are CRC-16/CCITT
// (crc16.h); F7 F7 stands for no check. A source that checked its fields already (an HFE
// image's decoded cells) gives its word for them instead (TrackSource::check_known).
//
// Where a sector goes: when the image's ID fields carry places (their cylinder and side
// numbers vary over the image), every sector is placed by its ID field, never by where
// it was read: the image's ID fields are surveyed once when it is laid out, and each
// disk track is read from every image track whose ID fields name it (one, as a rule).
// A sector naming no place of the disk (a cylinder beyond it, a side the volume block
// lacks) is left out and listed (outside()). A single-sided disk of 2N tracks whose ID
// fields name side 1 and no cylinder from N on is read as two sides of N
// (sides_from_id_fields). ID fields that carry no places (all track 0) leave the
// image's order to decide, as it always did.
//
// Every copy of a sector (two ID fields of one track, a sector found in two image
// tracks, the two tracks of a double-stepped pair) is weighed by sector_copies.h.
//
// Double-stepped images: an image of other than the disk's own count of tracks (twice
// it, or cut short) is double-stepped when its ID fields say so pair by pair (cylinder k
// at tracks 2k and 2k+1, or at 2k with nothing readable at 2k+1, or the tracks numbered
// as the drive's own while the pair holds the same sectors but for damage); one whose ID
// fields carry no places when each even track holds the same sectors as the odd track
// after it. Disk track t is then read from tracks 2t and 2t+1.
//
// A cut image: the tracks the image does not reach are beyond_the_image(); cut_image()
// says where it ends, for the one line that speaks for them.
//
// Memory: one track buffer (kMaxTrackBytes) for the whole run, whatever the image's
// size; tracks of fixed length are read into it as many at once as it holds. The sectors
// of a track are handed out as pointers into it, so they can be written with one
// gathered write without being copied. An image that its source holds in memory
// (TrackSource::in_memory) is read from there instead, and its sectors point into it.
//
// Usage (retrack/convert_track_image.cc does this):
//
//   FileTrackSource source(...);   // or any other TrackSource
//   TrackImageReader reader;             // one for the run: its buffer is reused
//   reader.open(source);
//   std::optional<BytesView> vib = reader.first_data_field();  // none: no data mark
//   ... the volume check, total sectors and sectors per track from *vib ...
//   reader.lay_out(total_sectors / sectors_per_track, sectors_per_track,
//                  second_side_blocks(...));
//   each_layout_line(...);                     // track_damage.h: double-stepped, ...
//   SectorImageOrder order(reader.track_count(), reader.second_side());
//   for (unsigned t = 0; t < reader.track_count(); ++t) {   // the image's track order
//     const TrackSectors& track = reader.read_track(t);
//     if (reader.refused()) {   // not as its size promised: write out what is waiting,
//       reader.start_again();   // then the layout's lines and order anew, from track 0
//       ...
//     }
//     // track.data(s): the 256 bytes of sector s; track.state(s): how it was found;
//     // write them at each of order.blocks_of_track(t).
//   }
//   reader.cut_image();  // where the image ends inside the disk, if it does
//
// walk_tracks (track_walk.h) makes that walk, the refusal and the layout taken anew
// included, for both tools.
//
// A reader for unspool's direct reading of a track image reads the track of each block
// with order.track_of_block(b) instead, in any order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "disk/sector_copies.h"
#include "disk/track_layout.h"

namespace ti {

// Where the bytes of a track image come from. Offsets are 0-based.
class TrackSource {
 public:
  virtual ~TrackSource() = default;
  // The image's length in bytes.
  virtual std::uint64_t size() = 0;
  // Reads up to n bytes at offset into buffer and returns how many were read: fewer at
  // the end of the image, none past it. Failures are raised by the source itself.
  virtual std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) = 0;
  // The whole image, when the source holds it in memory (valid while the source is and
  // unchanged by read_at): the reader then takes every track from there, without a copy
  // and without its track buffer.
  virtual std::optional<BytesView> in_memory() { return std::nullopt; }

  // A source that made its bytes from a recording (an HFE image's cells) may have checked
  // its fields already: whether the check bytes of the field whose mark it put at offset
  // match, so that the reader need not reckon them again; nullopt where it does not know
  // (or, with knows_checks false, never does), and the reader reckons them.
  virtual bool knows_checks() const { return false; }
  virtual std::optional<bool> check_known(std::uint64_t) { return std::nullopt; }
};

// The sectors of one track in ascending sector order.
class TrackSectors {
 public:
  unsigned sector_count() const { return static_cast<unsigned>(data_.size()); }
  // The 256 bytes of sector s (zeros for a sector the track lacks); valid until the next
  // read_track.
  const char* data(unsigned s) const { return data_[s]; }
  SectorState state(unsigned s) const { return states_[s]; }
  // Whether any sector is damaged (is_damage): a line and exit status 4.
  bool damaged() const { return damaged_; }
  // Whether the track's bytes end where the image ends (a data field cut short there is
  // cut by the end of the image, anywhere else by the end of its own track).
  bool ends_with_the_image() const { return ends_with_the_image_; }
  // Whether the image ends before this track begins: its sectors are zeros, and the one
  // line of the cut image (cut_image below) speaks for them.
  bool beyond_the_image() const { return beyond_the_image_; }
  // For a twice recorded sector: whether the copy kept had better check bytes than
  // another.
  bool better_copy_kept(unsigned s) const { return better_copy_[s]; }

 private:
  friend class TrackImageReader;
  std::vector<const char*> data_;
  std::vector<SectorState> states_;
  std::vector<bool> better_copy_;
  bool damaged_ = false;
  bool ends_with_the_image_ = false;
  bool beyond_the_image_ = false;
};

// Sectors of one image track whose ID fields name no place of the disk (a cylinder
// beyond its last, a side it does not have): left out.
struct OutsideSectors {
  std::uint32_t image_track = 0;  // counted from 0 in the image, every track
  std::uint32_t count = 0;
  std::uint8_t cylinder = 0, side = 0;  // the first such place
};

// Where a track image ends inside the disk.
struct CutImage {
  std::uint64_t end = 0;          // the image's length in bytes
  std::uint64_t last_track = 0;   // the disk track the end lies in or after
  bool between_tracks = false;    // the end lies right after last_track
  std::uint64_t sectors_left_out = 0;  // the sectors of the tracks it does not reach
};

class TrackImageReader {
 public:
  // The largest track read in one piece; a track told apart by its ID fields that is
  // longer loses what lies beyond (no real recording comes near it). The longest track
  // of the format, 255 sectors, takes about 87 KB in MFM: it fits whole.
  static constexpr std::size_t kMaxTrackBytes = 128 * 1024;

  TrackImageReader() = default;
  TrackImageReader(const TrackImageReader&) = delete;
  TrackImageReader& operator=(const TrackImageReader&) = delete;

  // The reader of the run: one image after the other, so that its track buffer is
  // allocated once for a whole batch.
  static TrackImageReader& for_the_run();

  // Starts on the image of source; the reader's buffers stay from image to image.
  void open(TrackSource& source);

  // The first data field of the image, where the volume information block is found:
  // the bytes behind the first data mark, ID fields on the way jumped over. Up to 256
  // bytes, fewer where the image ends; none when the image has no data mark.
  std::optional<BytesView> first_data_field();

  // Finds where the disk's tracks lie: tracks tracks of sectors_per_track sectors, the
  // second side (second_side_blocks, track_layout.h) as the volume block gives it.
  void lay_out(std::uint64_t tracks, unsigned sectors_per_track,
               std::optional<BlockRun> second_side = std::nullopt);
  std::uint64_t track_count() const { return tracks_; }
  bool double_stepped() const { return double_stepped_; }
  // The second side as read: the one given to lay_out, or, when the ID fields put the
  // disk on two sides of half its tracks where the volume block gives one side
  // (sides_from_id_fields), those. The sector image's order follows it.
  std::optional<BlockRun> second_side() const { return second_side_; }
  bool sides_from_id_fields() const { return sides_from_ids_; }
  // Whether the ID fields carry places (their cylinder and side numbers vary), so that
  // every sector is placed by its ID field.
  bool places_from_id_fields() const { return places_; }
  // The image's recording as found (FM unless the first ID mark has MFM sync bytes).
  bool mfm() const { return mfm_; }
  // Whether tracks are read from fixed places (else told apart by their ID fields).
  bool fixed_length() const { return fixed_; }
  // Sectors left out for naming no place of the disk, one entry per image track.
  const std::vector<OutsideSectors>& outside() const { return outside_; }
  // Where the image ends inside the disk, if it does.
  std::optional<CutImage> cut_image() const;

  // Reads track t (0-based, in the image's order: side 0's cylinders, then side 1's),
  // every copy of each of its sectors weighed (sector_copies.h).
  //
  // An image of exactly the disk's tracks is first read as it lies, so that a clean one
  // is read once; the first track that turns out otherwise (damaged, or its ID fields
  // naming another place) is refused: nothing of it is handed out (refused() says so).
  // The caller then writes out what it holds of the buffer, calls start_again(), which
  // surveys the whole image, takes the layout anew (its lines,
  // second_side()) and reads again from track 0. Tracks handed out before a refusal
  // were clean and read where they lie. A read_track after a refusal surveys the image
  // by itself.
  const TrackSectors& read_track(std::uint64_t t);
  bool refused() const { return refused_; }
  void start_again();
  // Whether the sectors the last read_track handed out stay valid through read_track(t):
  // track t lies in the track buffer already, beside them, and none of them was put
  // aside (a field cut short, a copy of another recording). A writer may then gather
  // several tracks into one write.
  bool keeps_sectors_through(std::uint64_t t) const;

 private:
  struct Span {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
  };
  // A place a track's ID fields name, and how many of them.
  // Small, as there is one survey per image track: counts stop at their largest value.
  struct Place {
    std::uint8_t cylinder = 0, side = 0;
    std::uint16_t count = 0;
  };
  static constexpr std::size_t kPlacesKept = 4;
  // What one image track's ID fields say, found once when the image is laid out.
  struct Survey {
    std::array<Place, kPlacesKept> places{};
    std::uint16_t place_count = 0;
    std::uint16_t unkept = 0;  // ID fields of further places
    bool readable() const { return place_count > 0; }
    const Place& primary() const;
  };

  Span span_of(std::uint64_t image_track) const;
  // The bytes from begin to end (fewer where the image ends) in the track buffer, read
  // in one call unless the buffer holds them already; n receives their count. With
  // ahead, a read takes as many more spans of the same length as the buffer holds: the
  // tracks that follow, of fixed length, are then found in the buffer without a call
  // of their own.
  const char* fetch(std::uint64_t begin, std::uint64_t end, std::size_t& n, bool ahead = false);
  // Calls seen(bytes, m, n, offset) for each mark of the image in turn (bytes[m] is the
  // mark, n the bytes there are, offset the mark's place in the image), every field
  // jumped over, until seen returns false.
  template <class Seen>
  void each_mark(std::uint64_t first_piece, Seen&& seen);
  void detect_recording();
  bool starts_look_fixed(std::size_t track_length);
  void find_tracks_by_id_fields();
  void survey_tracks();
  // Everything lay_out finds from a survey of the whole image.
  void settle();
  static void note_place(Survey& track, std::uint8_t cylinder, std::uint8_t side);
  bool lies_as_promised(std::uint64_t t, const Survey& seen);
  // The good sectors of tracks 2k and 2k+1: how many are alike, how many differ.
  struct PairLikeness {
    unsigned alike = 0, differ = 0;
    bool sector_0_alike = false;
  };
  PairLikeness compare_pair(std::uint64_t k);
  bool pairs_hold_the_same_sectors();
  bool pairs_are_double_stepped();
  void place_sectors();
  std::uint64_t image_tracks() const;
  // The disk track of a place in the disk's geometry (it may lie beyond the whole
  // tracks the total gives, which are not read), or none outside it.
  std::optional<std::uint64_t> track_of(unsigned cylinder, unsigned side) const;
  bool beyond_the_image(std::uint64_t t) const;
  // Offers the copies of one image track's bytes to copies; with for_track, only those
  // whose place is that disk track.
  // seen, when given, notes the places the good ID fields name.
  void offer_copies(const char* bytes, std::size_t n, std::uint64_t image_track,
                    std::optional<std::uint64_t> for_track, SectorCopies& copies,
                    Survey* seen = nullptr);
  // The sectors of copies into the track handed out.
  void hand_out(const SectorCopies& copies, TrackSectors& into);

  TrackSource* source_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t tracks_ = 0;
  unsigned sectors_per_track_ = 0;
  bool mfm_ = false;
  bool fixed_ = true;
  bool double_stepped_ = false;
  bool places_ = false;
  bool positional_ = true;  // image track t (2t, 2t+1 double-stepped) is disk track t's
  bool sides_from_ids_ = false;
  // Reading an image of exactly the disk's tracks as it lies, before any survey: what
  // the tracks read so far allow (ID fields all alike, or each naming its own track).
  bool speculating_ = false;
  bool settle_pending_ = false;
  bool flat_so_far_ = true, places_so_far_ = true;
  bool have_track_0_ = false;
  Place track_0_;
  bool refused_ = false;
  std::optional<BlockRun> second_side_;
  std::size_t track_length_ = kFmTrackLength;
  std::vector<std::uint64_t> starts_;  // tracks told apart by ID fields: where each begins
  std::vector<char> buffer_;           // one track, for the whole run
  std::optional<BytesView> whole_;     // the image, when the source holds it in memory
  std::uint64_t cached_begin_ = 0;     // what buffer_ holds of the image
  std::size_t cached_length_ = 0;
  std::vector<char> spare_;            // the partner track of a double-stepped pair
  std::array<char, kDataFieldSize> first_field_{};
  std::array<char, kDataFieldSize> cut_field_{};  // a data field cut short, padded
  TrackSectors track_;
  bool track_put_aside_ = false;       // the last track's sectors lie outside the buffer
  SectorCopies copies_, spare_copies_;
  std::vector<Survey> survey_;         // places mode: one per image track
  // Places mode: the image tracks holding each disk track's sectors, source_begin_[t]
  // to source_begin_[t + 1] in sources_.
  std::vector<std::uint32_t> source_begin_;
  std::vector<std::uint32_t> sources_;
  std::uint64_t last_sourced_ = 0;     // the last disk track with a source, plus one
  std::vector<OutsideSectors> outside_;
};

}  // namespace ti
