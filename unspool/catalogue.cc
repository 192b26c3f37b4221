// SPDX-License-Identifier: MIT
#include "unspool/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "disk/sector_layout.h"
#include "unspool/cut_image.h"
#include "unspool/host_file_name.h"
#include "unspool/image_source.h"

namespace ti {
namespace {

// The steps of the catalogue share their numbers with extraction where they do the same
// (opening the image and its check), so that a report names the same place.
namespace step {
constexpr std::uint16_t open_image = 1;
constexpr std::uint16_t read_volume_block = 2;
constexpr std::uint16_t check_volume = 3;
constexpr std::uint16_t read_index = 6;
constexpr std::uint16_t read_descriptor = 11;
constexpr std::uint16_t print_row = 13;
constexpr std::uint16_t check_chain = 20;
constexpr std::uint16_t close_image = 8;
}  // namespace step

constexpr BytesView kNotAnImage = " is not a V9T9 disk.";
constexpr char kNamePad = ' ';
constexpr std::size_t kIndexEntrySize = 2;

// Column widths of the aligned form: the longest TI name (10), host name (11) and type
// ("DIS/VAR 254"), the protection mark, and room for 65535 in the two counts.
constexpr std::size_t kNameWidth = 10;
constexpr std::size_t kHostNameWidth = 11;
constexpr std::size_t kTypeWidth = 11;
constexpr std::size_t kCountWidth = 7;
constexpr BytesView kGap = "  ";
constexpr BytesView kProtectedMark = "P";
constexpr char kTab = '\t';

// Density codes of the volume information block (byte 19); disks formatted before the
// byte was used hold 0 there, and their sectors per track tell the density instead.
constexpr unsigned char kSingleDensity = 1;
constexpr unsigned char kDoubleDensity = 2;
constexpr unsigned char kHighDensity = 3;
constexpr unsigned kSingleDensitySectors = 9;
constexpr unsigned kDoubleDensitySectors = 18;

Bytes left(BytesView text, std::size_t width) {
  Bytes out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

Bytes right(unsigned number, std::size_t width) {
  Bytes digits = std::to_string(number);
  return digits.size() < width ? Bytes(width - digits.size(), ' ') + digits : digits;
}

// A tsv field holds no tab or line end of its own: a name from the disk may hold any
// byte, and such a byte would split the row.
Bytes field(BytesView text) {
  Bytes out(text);
  for (char& c : out)
    if (c == kTab || c == '\r' || c == '\n') c = '?';
  return out;
}

unsigned char byte_or_zero(BytesView record, int offset) {
  auto at = static_cast<std::size_t>(offset);
  return at < record.size() ? static_cast<unsigned char>(record[at]) : 0;
}

Bytes density_name(BytesView volume_block) {
  unsigned char code = byte_or_zero(volume_block, vib::density);
  unsigned per_track = byte_or_zero(volume_block, vib::sectors_per_track);
  if (code == kHighDensity) return "high";
  if (code == kDoubleDensity) return "double";
  if (code == kSingleDensity || per_track <= kSingleDensitySectors) return "single";
  return per_track <= kDoubleDensitySectors ? "double" : "high";
}

Bytes counted(unsigned count, BytesView one, BytesView many) {
  return std::to_string(count) + " " + Bytes(count == 1 ? one : many);
}

Bytes trimmed_name(BytesView field_bytes) {
  std::size_t end = field_bytes.find_last_not_of(kNamePad);
  return Bytes(field_bytes.substr(0, end == BytesView::npos ? 0 : end + 1));
}

class Catalogue {
 public:
  Catalogue(Session& session, const ImageName& image)
      : session_(session),
        files_(session.files),
        console_(session.console),
        steps_(session.handler, procedure::extract_image),
        image_(image),
        shown_(image.base + image.extension),
        form_(session.command_line.value(kListOption) == "tsv" ? CatalogueForm::tsv
                                                               : CatalogueForm::aligned),
        source_(session.files) {}

  Outcome list() {
    steps_.run(step::open_image, Line::before_output,
               [&] { files_.open(kImageChannel, image_.path, OpenMode::image); });
    Bytes volume = steps_.run(step::read_volume_block, Line::before_output, [&] {
      files_.set_position(kImageChannel, sector_position(0));
      return files_.read(kImageChannel, kSectorSize);
    });
    bool sector_image = steps_.run(step::check_volume, Line::before_output, [&] {
      if (volume_check(BytesView(volume).substr(std::min<std::size_t>(volume.size(), vib::volume_mark),
                                                vib::volume_mark_size)))
        return true;
      // A track image: its volume information block is sector 0 of the disk it holds.
      if (source_.take_track_image(session_, shown_)) {
        source_.set_position(sector_position(0));
        volume = source_.read(kSectorSize);
        return true;
      }
      console_.print_text(shown_);
      console_.print_line(kNotAnImage);
      return false;
    });
    // The image stays open: the front end ends the batch, which closes it.
    if (!sector_image) return Outcome::stop;
    if (!source_.track_image())
      say_if_cut_short(session_, shown_,
                       big_endian_value(byte_or_zero(volume, vib::total_sectors),
                                        byte_or_zero(volume, vib::total_sectors + 1)));

    if (form_ == CatalogueForm::aligned) print_volume(volume);
    // Each image's catalogue has its heads; the tab-separated rows of all images form
    // one table with one row of heads.
    if (form_ == CatalogueForm::aligned || !session_.record.table_heads_printed)
      console_.print_line(catalogue_heads(form_));
    session_.record.table_heads_printed = true;
    list_files();
    steps_.run(step::close_image, Line::before_output, [&] { source_.close(); });
    if (form_ == CatalogueForm::aligned) console_.print_line("");
    return Outcome::next;
  }

 private:
  void print_volume(BytesView volume) {
    unsigned total = big_endian_value(byte_or_zero(volume, vib::total_sectors),
                                      byte_or_zero(volume, vib::total_sectors + 1));
    Bytes name = trimmed_name(volume.substr(vib::volume_name, vib::volume_name_size));
    console_.print_line("Catalogue of " + shown_);
    console_.print_line(
        "Volume " + name + ": " + counted(byte_or_zero(volume, vib::sides), "side", "sides") + ", " +
        density_name(volume) + " density, " +
        counted(byte_or_zero(volume, vib::tracks_per_side), "track", "tracks") + ", " +
        counted(byte_or_zero(volume, vib::sectors_per_track), "sector", "sectors") + " a track");
    console_.print_line("Sectors: " + std::to_string(total) + " in all, " +
                        std::to_string(free_sectors(volume)) + " free");
  }

  // A line on the error stream naming the damage; the run ends with status 4.
  void damage(BytesView what) {
    session_.diagnose(shown_ + ": " + Bytes(what));
    session_.record.note_damage();
  }

  void list_files() {
    Bytes index = steps_.run(step::read_index, Line::before_output, [&] {
      source_.set_position(sector_position(kIndexSector));
      return source_.read(kSectorSize);
    });
    for (std::size_t at = 0;; at += kIndexEntrySize) {
      if (at + kIndexEntrySize > index.size()) {
        damage(index.size() < static_cast<std::size_t>(kSectorSize)
                   ? "the image ends inside the file descriptor index"
                   : "the file descriptor index has no end mark");
        return;
      }
      unsigned sector = big_endian_value(static_cast<unsigned char>(index[at]),
                                         static_cast<unsigned char>(index[at + 1]));
      if (sector == 0) return;
      list_file(sector);
    }
  }

  void list_file(unsigned sector) {
    Bytes descriptor = steps_.run(step::read_descriptor, Line::before_output, [&] {
      source_.set_position(sector_position(sector));
      return source_.read(kSectorSize);
    });
    if (descriptor.empty()) {
      damage("the file descriptor record in sector " + std::to_string(sector) +
             " lies beyond the end of the image");
      return;
    }
    CatalogueEntry entry;
    entry.ti_name = trimmed_name(BytesView(descriptor).substr(fdr::file_name, fdr::file_name_size));
    // The name that extraction would write: a second file whose host name another file
    // of the disk has taken shows the distinct name it would get.
    entry.host_name = host_names_.choose(entry.ti_name, host_file_name(entry.ti_name)).name;
    unsigned char flags = byte_or_zero(descriptor, fdr::status_flags);
    entry.type = file_type_name(flags, byte_or_zero(descriptor, fdr::record_length));
    entry.protect = is_protected(flags);
    entry.sectors = sectors_allocated(descriptor);
    entry.records = level3_records(descriptor);
    steps_.run(step::print_row, Line::before_output,
               [&] { console_.print_line(catalogue_row(form_, shown_, entry)); });
    if (descriptor.size() < static_cast<std::size_t>(kSectorSize))
      damage("the image ends inside the file descriptor record of " + entry.ti_name);
    else if (!chain_within_image(descriptor))
      damage(entry.ti_name + ": the data chain reaches beyond the end of the image");
  }

  // Whether the last sector of every run of the data chain is in the image, in whole.
  bool chain_within_image(BytesView descriptor) {
    unsigned sectors_done = 0;
    for (int entry = 0; entry < fdr::chain_entries; ++entry) {
      auto at = static_cast<std::size_t>(fdr::chain + entry * fdr::chain_entry_size);
      ChainEntry run = chain_entry(static_cast<unsigned char>(descriptor[at]),
                                   static_cast<unsigned char>(descriptor[at + 1]),
                                   static_cast<unsigned char>(descriptor[at + 2]));
      if (run.start_sector == 0) return true;
      // A run whose highest file sector is below the sectors done copies nothing.
      if (run.highest_file_sector + 1 > sectors_done) {
        std::int64_t last = std::int64_t{run.start_sector} + run.highest_file_sector - sectors_done;
        std::size_t got = steps_.run(step::check_chain, Line::before_output, [&] {
          source_.set_position(sector_position(last));
          return source_.read_into(last_sector_.data(), last_sector_.size());
        });
        if (got < last_sector_.size()) return false;
      }
      sectors_done = run.highest_file_sector + 1;
    }
    return true;
  }

  Session& session_;
  Files& files_;
  Console& console_;
  Steps steps_;
  const ImageName& image_;
  Bytes shown_;
  CatalogueForm form_;
  // Of the files listed so far, told apart as the host's file system tells them.
  ImageHostNames host_names_{[this](BytesView name) { return session_.host.name_key(name); }};
  std::array<char, kSectorSize> last_sector_{};
  ImageSource source_;  // the sector image, or a track image read as one
};

}  // namespace

Bytes catalogue_heads(CatalogueForm form) {
  if (form == CatalogueForm::tsv)
    return "image\tname\thost name\ttype\tprotected\tsectors\trecords";
  return left("Name", kNameWidth) + Bytes(kGap) + left("Host name", kHostNameWidth) + Bytes(kGap) +
         left("Type", kTypeWidth) + Bytes(kGap) + "P" + Bytes(kGap) + "Sectors" + Bytes(kGap) +
         "Records";
}

Bytes catalogue_row(CatalogueForm form, BytesView image, const CatalogueEntry& entry) {
  BytesView mark = entry.protect ? kProtectedMark : "";
  if (form == CatalogueForm::tsv)
    return field(image) + kTab + field(entry.ti_name) + kTab + field(entry.host_name) + kTab +
           entry.type + kTab + Bytes(mark) + kTab + std::to_string(entry.sectors) + kTab +
           std::to_string(entry.records);
  return left(entry.ti_name, kNameWidth) + Bytes(kGap) + left(entry.host_name, kHostNameWidth) +
         Bytes(kGap) + left(entry.type, kTypeWidth) + Bytes(kGap) + left(mark, 1) + Bytes(kGap) +
         right(entry.sectors, kCountWidth) + Bytes(kGap) + right(entry.records, kCountWidth);
}

Outcome list_catalogue(Session& session, const ImageName& image) {
  return Catalogue(session, image).list();
}

}  // namespace ti
