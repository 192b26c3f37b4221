// SPDX-License-Identifier: MIT
#include "unspool/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "disk/file_system.h"
#include "disk/sector_layout.h"
#include "unspool/cut_image.h"
#include "unspool/file_choice.h"
#include "unspool/file_form.h"
#include "unspool/host_file_name.h"
#include "unspool/image_source.h"

namespace ti {
namespace {

// The steps of the catalogue share their numbers with extraction where they do the same
// (opening the image and its check, open_disk_image), so that a report names the same
// place.
namespace step {
constexpr std::uint16_t read_index = 6;
constexpr std::uint16_t read_descriptor = 11;
constexpr std::uint16_t print_row = 13;
constexpr std::uint16_t check_chain = 20;
constexpr std::uint16_t close_image = 8;
}  // namespace step

// Column widths of the aligned form: the longest TI name (10), host name (11) and type
// ("DIS/VAR 254"), the protection mark, room for seven digits in the counts (a disk of
// 1600 sectors holds less than 400 KB), and a date (2022-02-28).
constexpr std::size_t kNameWidth = 10;
constexpr std::size_t kHostNameWidth = 11;
constexpr std::size_t kTypeWidth = 11;
constexpr std::size_t kCountWidth = 7;
constexpr std::size_t kDateWidth = 10;
constexpr BytesView kGap = "  ";
constexpr BytesView kProtectedMark = "P";
constexpr char kTab = '\t';

// Where the density code (byte 19) is none of the known ones, the sectors per track
// tell the density instead.
constexpr unsigned char kSingleDensity = density_code::single;
constexpr unsigned char kDoubleDensity = density_code::double_density;
constexpr unsigned char kHighDensity = density_code::high;
constexpr unsigned kSingleDensitySectors = 9;
constexpr unsigned kDoubleDensitySectors = 18;

Bytes left(BytesView text, std::size_t width) {
  Bytes out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

Bytes right_text(BytesView text, std::size_t width) {
  return text.size() < width ? Bytes(width - text.size(), ' ') + Bytes(text) : Bytes(text);
}

Bytes right(std::uint64_t number, std::size_t width) {
  return right_text(std::to_string(number), width);
}

// A time of the descriptor in the given form, or nothing where it holds none.
Bytes time_text(const std::optional<TimeStamp>& stamp, Bytes (*form)(const TimeStamp&)) {
  return stamp ? form(*stamp) : Bytes();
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

// The file system's sectors as the catalogue reads them. Sector 0 is the volume
// information block that the image's check has read already; the index and each
// descriptor are read at their place in the image (of a track image, in the sector image
// retrack would make of it, where a sector that no track gives is zeros), each read a
// step of its own, so that a failure names what was being read.
class CatalogueSectors : public SectorReader {
 public:
  CatalogueSectors(Steps& steps, ImageSource& source, BytesView volume)
      : steps_(steps), source_(source), volume_(volume) {}

  std::size_t read_sector(std::uint32_t n, char* out) override {
    // The file system asks for sector 0, then the index, then each descriptor, in turn.
    if (!volume_given_) {
      volume_given_ = true;
      const std::size_t size = std::min<std::size_t>(volume_.size(), kSectorSize);
      std::copy_n(volume_.data(), size, out);
      return size;
    }
    const std::uint16_t number = index_read_ ? step::read_descriptor : step::read_index;
    index_read_ = true;
    Bytes sector = steps_.run(number, Line::before_output, [&] {
      source_.set_position(sector_position(n));
      return source_.read(kSectorSize);
    });
    std::copy(sector.begin(), sector.end(), out);
    return sector.size();
  }

 private:
  Steps& steps_;
  ImageSource& source_;
  BytesView volume_;
  bool volume_given_ = false;
  bool index_read_ = false;
};

class Catalogue {
 public:
  Catalogue(Session& session, const ImageName& image)
      : session_(session),
        console_(session.console),
        steps_(session.handler, procedure::extract_image),
        image_(image),
        shown_(image.base + image.extension),
        form_(session.command_line.value(kListOption) == "tsv" ? CatalogueForm::tsv
                                                               : CatalogueForm::aligned),
        source_(session.files),
        choice_(session.command_line),
        // The plain form, as --plain would write each file, measured, never written.
        plain_(FileForm::plain, session.host.text_line_end()) {}

  Outcome list() {
    Bytes volume;
    if (!open_disk_image(session_, steps_, image_, source_, volume)) return Outcome::stop;
    if (!source_.track_image())
      say_if_cut_short(session_, shown_, total_sectors(volume));

    volume_name_ = trimmed_name(BytesView(volume).substr(0, vib::volume_name_size));
    if (form_ == CatalogueForm::aligned) print_volume(volume);
    // Each image's catalogue has its heads; the tab-separated rows of all images form
    // one table with one row of heads.
    if (form_ == CatalogueForm::aligned || !session_.record.table_heads_printed)
      print_row(catalogue_heads(form_));
    session_.record.table_heads_printed = true;
    list_files(volume);
    steps_.run(step::close_image, Line::before_output, [&] { source_.close(); });
    choice_.say_unmatched(session_, shown_);
    if (form_ == CatalogueForm::aligned) console_.print_line("");
    return Outcome::next;
  }

 private:
  // A row of the table: a console line, or in the tsv form data for standard output
  // alone, ended by a line feed as a script reads it.
  void print_row(BytesView row) {
    if (form_ == CatalogueForm::aligned) {
      console_.print_line(row);
      return;
    }
    console_.write_data(row);
    console_.write_data("\n");
  }

  void print_volume(BytesView volume) {
    unsigned total = total_sectors(volume);
    console_.print_line("Catalogue of " + shown_);
    console_.print_line(
        "Volume " + volume_name_ + ": " + counted(byte_or_zero(volume, vib::sides), "side", "sides") + ", " +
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

  void list_files(BytesView volume) {
    CatalogueSectors sectors(steps_, source_, volume);
    FileSystem disk;
    disk.read(sectors, [&](const DiskFile& file) { list_file(file); });
    if (disk.index_end() == IndexEnd::cut_short)
      damage("the image ends inside the file descriptor index");
    else if (disk.index_end() == IndexEnd::no_end_mark)
      damage("the file descriptor index has no end mark");
  }

  void list_file(const DiskFile& file) {
    const Bytes& descriptor = file.descriptor;
    if (descriptor.empty()) {
      damage("the file descriptor record in sector " + std::to_string(file.descriptor_sector) +
             " lies beyond the end of the image");
      return;
    }
    CatalogueEntry entry;
    entry.ti_name = file.name;
    if (!choice_.takes(entry.ti_name)) return;
    // The name that extraction would write: a second file whose host name another file
    // of the disk has taken shows the distinct name it would get.
    entry.host_name = host_names_.choose(entry.ti_name, host_file_name(entry.ti_name)).name;
    unsigned char flags = byte_or_zero(descriptor, fdr::status_flags);
    entry.type = file_type_name(flags, byte_or_zero(descriptor, fdr::record_length));
    entry.protect = is_protected(flags);
    entry.sectors = sectors_allocated(descriptor);
    entry.created = time_stamp(descriptor, fdr::created);
    entry.updated = time_stamp(descriptor, fdr::updated);
    bool whole = file.descriptor_whole();
    bool within_image = whole && measure(file, entry);
    steps_.run(step::print_row, Line::before_output,
               [&] { print_row(catalogue_row(form_, shown_, volume_name_, entry)); });
    if (!whole)
      damage("the image ends inside the file descriptor record of " + entry.ti_name);
    else if (!within_image)
      damage(entry.ti_name + ": the data chain reaches beyond the end of the image");
  }

  // Reads the file's data chain as --plain would, counting the records and bytes it
  // gives; false when a sector of the chain is not in the image, in whole.
  bool measure(const DiskFile& file, CatalogueEntry& entry) {
    Bytes lead = plain_.begin(file.descriptor);
    entry.bytes = lead.size();
    bool within_image = true;
    for (const DataRun& run : file.runs)
      if (!measure_run(run.start, run.count, entry)) within_image = false;
    entry.bytes += plain_.finish().size();
    entry.records = plain_.records();
    return within_image;
  }

  // The count sectors of a run from its start sector on; false where the image ends
  // before them. Once the file has its contents, only the run's last sector is read, to
  // tell whether the image holds it: a chain that claims far more than the file holds
  // costs no more than a sector a run.
  bool measure_run(unsigned start_sector, unsigned count, CatalogueEntry& entry) {
    std::int64_t last = std::int64_t{start_sector} + count - 1;
    for (std::int64_t at = start_sector; at <= last; ++at) {
      if (plain_.complete()) at = last;
      std::size_t got = steps_.run(step::check_chain, Line::before_output, [&] {
        if (at == start_sector || at == last) source_.set_position(sector_position(at));
        return source_.read_into(sector_.data(), sector_.size());
      });
      if (got > 0) entry.bytes += plain_.sector(BytesView(sector_.data(), got)).size();
      if (got < sector_.size()) return false;
    }
    return true;
  }


  Session& session_;
  Console& console_;
  Steps steps_;
  const ImageName& image_;
  Bytes shown_;
  CatalogueForm form_;
  // Of the files listed so far, told apart as the host's file system tells them.
  ImageHostNames host_names_{[this](BytesView name) { return session_.host.name_key(name); }};
  std::array<char, kSectorSize> sector_{};
  ImageSource source_;  // the sector image, or a track image read as one
  FileChoice choice_;   // the files that -n names, or all
  FileWriter plain_;
  Bytes volume_name_;
};

}  // namespace

Bytes tsv_field(BytesView text) {
  Bytes out(text);
  for (char& c : out)
    if (c == kTab || c == '\r' || c == '\n') c = '?';
  return out;
}

Bytes catalogue_heads(CatalogueForm form) {
  if (form == CatalogueForm::tsv)
    return "image\tvolume\tname\thost name\ttype\tprotected\tsectors\trecords\tbytes\t"
           "created\tupdated";
  return left("Name", kNameWidth) + Bytes(kGap) + left("Host name", kHostNameWidth) + Bytes(kGap) +
         left("Type", kTypeWidth) + Bytes(kGap) + "P" + Bytes(kGap) + "Sectors" + Bytes(kGap) +
         "Records" + Bytes(kGap) + right_text("Bytes", kCountWidth) + Bytes(kGap) +
         left("Created", kDateWidth) + Bytes(kGap) + "Updated";
}

Bytes catalogue_row(CatalogueForm form, BytesView image, BytesView volume,
                    const CatalogueEntry& entry) {
  BytesView mark = entry.protect ? kProtectedMark : "";
  if (form == CatalogueForm::tsv)
    return tsv_field(image) + kTab + tsv_field(volume) + kTab + tsv_field(entry.ti_name) + kTab +
           tsv_field(entry.host_name) + kTab + entry.type + kTab + Bytes(mark) + kTab +
           std::to_string(entry.sectors) + kTab + std::to_string(entry.records) + kTab +
           std::to_string(entry.bytes) + kTab + time_text(entry.created, &iso_8601) + kTab +
           time_text(entry.updated, &iso_8601);
  Bytes row = left(entry.ti_name, kNameWidth) + Bytes(kGap) +
              left(entry.host_name, kHostNameWidth) + Bytes(kGap) + left(entry.type, kTypeWidth) +
              Bytes(kGap) + left(mark, 1) + Bytes(kGap) + right(entry.sectors, kCountWidth) +
              Bytes(kGap) + right(entry.records, kCountWidth) + Bytes(kGap) +
              right(entry.bytes, kCountWidth);
  if (entry.created || entry.updated)
    row += Bytes(kGap) + left(time_text(entry.created, &iso_8601_date), kDateWidth) +
           Bytes(kGap) + time_text(entry.updated, &iso_8601_date);
  // No blanks at the end of a row without dates.
  std::size_t end = row.find_last_not_of(' ');
  row.resize(end == Bytes::npos ? 0 : end + 1);
  return row;
}

Outcome list_catalogue(Session& session, const ImageName& image) {
  return Catalogue(session, image).list();
}

}  // namespace ti
