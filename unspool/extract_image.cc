// SPDX-License-Identifier: MIT
#include "unspool/extract_image.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/diagnostics.h"
#include "disk/file_system.h"
#include "disk/file_system_check.h"
#include "disk/sector_layout.h"
#include "unspool/check_disk.h"
#include "unspool/cut_image.h"
#include "unspool/file_choice.h"
#include "unspool/file_form.h"
#include "unspool/host_file_name.h"
#include "unspool/image_source.h"

namespace ti {
namespace {

// The numbered steps, the second half of a report's code location. Steps 1-3 run before
// anything is written (line 0), the rest from the output directory on (line 100).
namespace step {
constexpr std::uint16_t open_image = 1;
constexpr std::uint16_t read_volume_mark = 2;
constexpr std::uint16_t check_volume = 3;
constexpr std::uint16_t make_directory = 4;
constexpr std::uint16_t seek_index = 5;
constexpr std::uint16_t read_index = 6;
constexpr std::uint16_t take_index_entry = 7;
constexpr std::uint16_t end_of_index = 8;
constexpr std::uint16_t next_index_entry = 9;
constexpr std::uint16_t seek_descriptor = 10;
constexpr std::uint16_t read_descriptor = 11;
constexpr std::uint16_t name_file = 12;
constexpr std::uint16_t print_progress = 13;
constexpr std::uint16_t open_output = 14;
constexpr std::uint16_t write_header = 15;
constexpr std::uint16_t start_chain = 16;
constexpr std::uint16_t take_chain_entry = 17;
constexpr std::uint16_t end_of_chain = 18;
constexpr std::uint16_t seek_run = 19;
constexpr std::uint16_t copy_run = 20;
constexpr std::uint16_t next_chain_entry = 21;
}  // namespace step

constexpr BytesView kProgressStart = "Copying  ";
constexpr BytesView kProgressArrow = " > ";
constexpr BytesView kPathSeparator = "\\";
constexpr BytesView kCutRecord = ": a record is cut short; the plain file holds what there is of it";
constexpr BytesView kProtectedListed = ": a protected program; listed all the same";
constexpr std::size_t kTotalSize = 2;  // the total of sectors, high byte first
constexpr std::size_t kMarkEnd = vib::volume_mark + vib::volume_mark_size;

// Index entries are signed 16-bit numbers: 32768 and above stand for negative sectors,
// whose positions the file layer refuses.
constexpr unsigned kSignBit = 0x8000;
constexpr std::int64_t kSignedRange = 0x10000;

// The code of the byte at offset, which the text must have: a record or index cut short
// by the end of the image has fewer bytes than the format gives it.
unsigned char byte_at(BytesView text, std::size_t offset) {
  if (offset >= text.size()) raise_error(err::illegal_function_call);
  return static_cast<unsigned char>(text[offset]);
}

std::int64_t index_entry(BytesView index, std::size_t offset) {
  unsigned char low = byte_at(index, offset + 1);
  unsigned char high = byte_at(index, offset);
  unsigned value = big_endian_value(high, low);
  return value & kSignBit ? static_cast<std::int64_t>(value) - kSignedRange : value;
}

// The sectors of the file system as extraction read them (the index, each descriptor),
// kept so that the file system is checked without reading them again: each image byte
// is read once. Sector 0 holds the total of sectors alone, all that the findings that
// change a file's contents need of it. At most 128 sectors are kept.
class RememberedSectors : public SectorReader {
 public:
  void remember(unsigned sector, BytesView bytes) {
    for (const auto& kept : sectors_)
      if (kept.first == sector) return;
    sectors_.emplace_back(sector, Bytes(bytes));
  }
  void total(unsigned total_sectors) {
    Bytes block(kSectorSize, '\0');
    block[vib::total_sectors] = static_cast<char>(total_sectors >> 8);
    block[vib::total_sectors + 1] = static_cast<char>(total_sectors & 0xFF);
    remember(0, block);
  }
  std::size_t read_sector(std::uint32_t n, char* out) override {
    for (const auto& kept : sectors_)
      if (kept.first == n) {
        std::copy(kept.second.begin(), kept.second.end(), out);
        return kept.second.size();
      }
    return 0;
  }

 private:
  std::vector<std::pair<unsigned, Bytes>> sectors_;
};

class ImageExtraction {
 public:
  ImageExtraction(Session& session, const ImageName& image)
      : session_(session),
        files_(session.files),
        console_(session.console),
        steps_(session.handler, procedure::extract_image),
        image_(image),
        writer_(file_form(session.command_line), session.host.text_line_end()),
        source_(session.files),
        choice_(session.command_line),
        print_(session.command_line.has(kPrintOption)) {}

  Outcome extract() {
    steps_.run(step::open_image, Line::before_output,
               [&] { files_.open(kImageChannel, image_.path, OpenMode::image); });
    // The total of sectors (bytes 10-11) comes with the volume mark (bytes 13-15) in the
    // same read.
    Bytes mark = steps_.run(step::read_volume_mark, Line::before_output, [&] {
      source_.read_whole_image();
      source_.set_position(sector_position(0) + vib::total_sectors);
      Bytes field = source_.read(kMarkEnd - vib::total_sectors);
      if (field.size() >= kTotalSize)
        total_sectors_ = big_endian_value(static_cast<unsigned char>(field[0]),
                                          static_cast<unsigned char>(field[1]));
      constexpr std::size_t kMarkAt = vib::volume_mark - vib::total_sectors;
      return field.size() > kMarkAt ? field.substr(kMarkAt) : Bytes();
    });
    bool sector_image = steps_.run(step::check_volume, Line::before_output, [&] {
      if (volume_check(mark)) return true;
      if (source_.take_track_image(session_, image_.base + image_.extension)) return true;
      say_not_an_image(session_, image_file());
      return false;
    });
    // The image stays open: the front end ends the batch, which closes it.
    if (!sector_image) return Outcome::stop;

    check_image_size();
    // An existing directory of that name is reused as it is. Printed files need none.
    // One that cannot be made (in a directory not open to this user) is passed over as
    // one that exists; the open of its first file then fails, and this line says why
    // first.
    if (!print_)
      steps_.run_tolerant(
          step::make_directory, Line::output, [&] { files_.make_directory(image_.base); },
          [&](const RunTimeError& e) {
            if (e.context().host_error == EEXIST || files_.is_directory(image_.base)) return;
            Bytes why = failure_explanation(e, session_.host);
            if (!why.empty()) session_.diagnose(why);
          });
    extract_files();
    choice_.say_unmatched(session_, image_file());
    return Outcome::next;
  }

 private:
  Bytes image_file() const { return image_.base + image_.extension; }

  // The total comes from sector 0, which the volume mark's read has buffered already;
  // the size is asked of the open image (cut_image.h).
  void check_image_size() {
    if (!total_sectors_ || source_.track_image()) return;
    image_size_ = say_if_cut_short(session_, image_file(), *total_sectors_,
                                   source_.in_memory() ? std::optional(source_.size()) : std::nullopt);
  }

  // A file system whose files overlap, or whose chains run past the disk, gives files
  // that hold what is not theirs: they are written as always, and once they are, each
  // such finding is said in one line on the error stream (the rest is for the check,
  // --check). A chain past the disk of an image that ends with the disk has been said
  // already: the file is cut short.
  void warn_of_changed_contents() {
    class Warnings : public FindingSink {
     public:
      Warnings(Session& session, BytesView image, bool ends_with_the_disk, const FileSystem& disk,
               FileChoice& choice)
          : session_(session),
            image_(image),
            ends_with_the_disk_(ends_with_the_disk),
            disk_(disk),
            choice_(choice) {}
      void found(const CheckFinding& finding) override {
        if (!finding.changes_contents) return;
        if (finding.past_the_disk && ends_with_the_disk_) return;
        if (!for_the_files_taken(finding, disk_, choice_)) return;
        session_.diagnose(image_ + ": " + finding_line(finding));
        session_.record.note_damage();
      }

     private:
      Session& session_;
      Bytes image_;
      bool ends_with_the_disk_;
      const FileSystem& disk_;
      FileChoice& choice_;
    };
    if (!source_.track_image())
      remembered_.total(total_sectors_.value_or(0));
    else {
      // A track image's volume block is sector 0 of the disk, read through the reader.
      std::array<char, kSectorSize> block{};
      remembered_.remember(0, BytesView(block.data(), source_.read_sector(0, block.data())));
    }
    FileSystem disk;
    disk.read(remembered_);
    // A track image holds the disk's sectors and no more; a sector image whose size the
    // host does not tell gets each finding said.
    const bool ends_with_the_disk =
        source_.track_image() ||
        (image_size_ && *image_size_ <= std::uint64_t{disk.total_sectors()} * kSectorSize);
    Warnings warnings(session_, image_file(), ends_with_the_disk, disk, choice_);
    check_file_system(disk, std::nullopt, warnings);
  }

  // The host name a file is written under: its own, unless a file of this image took
  // that name already (the file layer's names are alike in capitals); then the first
  // free one of distinct_host_name, said with both TI names, and the run ends with the
  // status of damage. No file of this run is overwritten by another of the same image.
  Bytes name_to_write(const Bytes& ti_name, const Bytes& host_name) {
    ImageHostNames::Choice choice = host_names_.choose(ti_name, host_name);
    if (!choice.renamed) return choice.name;
    session_.diagnose(image_file() + ":" + ti_name + ": written as " + image_.base +
                      Bytes(kPathSeparator) + choice.name + ", since " + image_file() + ":" +
                      choice.taken_by + " took " + image_.base + Bytes(kPathSeparator) +
                      upper_ascii(host_name));
    session_.record.note_damage();
    return choice.name;
  }

  // Every step from the output directory on runs with line number 100.
  template <class Body>
  decltype(auto) output_step(std::uint16_t number, Body&& body) {
    return steps_.run(number, Line::output, std::forward<Body>(body));
  }

  // The files named by the file descriptor index, up to its first 0 entry.
  void extract_files() {
    output_step(step::seek_index,
                [&] { source_.set_position(sector_position(kIndexSector)); });
    Bytes index =
        output_step(step::read_index, [&] { return source_.read(kSectorSize); });
    remembered_.remember(kIndexSector, index);
    std::size_t entry_offset = 0;
    for (;;) {
      std::int64_t sector =
          output_step(step::take_index_entry, [&] { return index_entry(index, entry_offset); });
      if (sector == 0) {
        output_step(step::end_of_index, [&] {
          warn_of_changed_contents();
          source_.close();
        });
        return;
      }
      output_step(step::next_index_entry, [&] { entry_offset += kIndexEntrySize; });
      output_step(step::seek_descriptor,
                  [&] { source_.set_position(sector_position(sector)); });
      Bytes descriptor = output_step(step::read_descriptor,
                                     [&] { return source_.read(kSectorSize); });
      remembered_.remember(static_cast<unsigned>(sector), descriptor);
      extract_file(descriptor);
    }
  }

  // Where a file's bytes go: its host file on channel 2, or standard output when the
  // files are printed.
  void emit(BytesView bytes) {
    if (bytes.empty()) return;
    if (print_)
      console_.write_data(bytes);
    else
      files_.write(kOutputChannel, bytes);
  }

  // One file: its progress line, then its header and its data chain's runs. A printed
  // file has neither a host name nor a progress line: standard output holds its
  // contents alone.
  void extract_file(BytesView descriptor) {
    if (!choice_.takes(trimmed_name(descriptor))) return;
    Bytes ti_name, host_name, header;
    output_step(step::name_file, [&] {
      ti_name = trimmed_name(descriptor);
      if (!print_) host_name = name_to_write(ti_name, host_file_name(ti_name));
      header = writer_.begin(descriptor);
    });
    if (!print_) {
      output_step(step::print_progress, [&] {
        console_.print_text(Bytes(kProgressStart) + image_.base + image_.extension + ":" +
                            ti_name);
        console_.print_line(Bytes(kProgressArrow) + image_.base + Bytes(kPathSeparator) +
                            host_name);
      });
      // A file that may not be written (read-only, or a directory of that name) leaves
      // channel 2 closed: the header's write then fails with 52 and ends the run.
      steps_.run_tolerant(step::open_output, Line::output, [&] {
        files_.open(kOutputChannel, image_.base + Bytes(kPathSeparator) + host_name,
                    OpenMode::output);
      });
    }
    output_step(step::write_header, [&] { emit(header); });
    missing_ = 0;
    copy_chain(descriptor);
    if (missing_ > 0) {
      // The chain reaches past the end of the image: the file keeps what there is.
      session_.diagnose(image_file() + ":" + ti_name + ": cut short by " +
                        std::to_string(missing_) + " bytes: the image ends before its data");
      session_.record.note_damage();
    }
    if (writer_.damaged()) {
      session_.diagnose(image_.base + image_.extension + ":" + ti_name + Bytes(kCutRecord));
      session_.record.note_damage();
    }
    if (writer_.listed_protected())
      session_.diagnose(image_file() + ":" + ti_name + Bytes(kProtectedListed));
  }

  // The data chain: runs of consecutive image sectors, each holding the file sectors
  // after the previous run's highest file sector up to its own. A start sector of 0 ends
  // the chain, and so does its 76th entry: a full chain is a whole file, with no room
  // left for an end mark.
  void copy_chain(BytesView descriptor) {
    std::int64_t sectors_done = 0;
    std::size_t entry = 0;
    borrowed_runs_ = false;
    output_step(step::start_chain, [&] {
      sectors_done = 0;
      entry = 0;
    });
    for (;;) {
      ChainEntry run{0, 0};
      output_step(step::take_chain_entry, [&] {
        if (entry == fdr::chain_entries) return;
        std::size_t at = fdr::chain + entry * fdr::chain_entry_size;
        unsigned char b0 = byte_at(descriptor, at);
        unsigned char b1 = byte_at(descriptor, at + 1);
        unsigned char b2 = byte_at(descriptor, at + 2);
        run = chain_entry(b0, b1, b2);
        ++entry;
      });
      if (run.start_sector == 0) {
        // Runs taken from the image in memory go out now, header and all in one write:
        // a failure is the runs' copy, as when each run was copied on its own.
        if (borrowed_runs_) output_step(step::copy_run, [&] { files_.flush(kOutputChannel); });
        // The plain form may hold the file back to its end (a BASIC program's listing).
        output_step(step::end_of_chain, [&] {
          emit(writer_.finish());
          if (!print_) files_.close(kOutputChannel);
        });
        return;
      }
      output_step(step::seek_run,
                  [&] { source_.set_position(sector_position(run.start_sector)); });
      // A highest file sector below the sectors done (a malformed chain) copies nothing.
      copy_sectors(std::int64_t{run.highest_file_sector} - sectors_done + 1);
      output_step(step::next_chain_entry,
                  [&] { sectors_done = std::int64_t{run.highest_file_sector} + 1; });
    }
  }

  // Copies up to count sectors from the image's position on. A sector that the image
  // has only in part is written in part; past its end there is nothing more to read.
  // Where the file's form takes the sectors as they are, the run goes out as it is: from
  // the image in memory, with the file's other runs and its header at the chain's end
  // (image_source.h), or else in one copy from file to file (the bytes need not pass
  // through the program). The plain form reworks each sector on its way, and a track
  // image's sectors come from the track reader. What the image lacks of the run counts
  // as missing.
  void copy_sectors(std::int64_t count) {
    if (count <= 0) return;
    if (writer_.takes_sectors_whole() && source_.in_memory()) {
      std::size_t wanted = static_cast<std::size_t>(count) * kSectorSize;
      std::size_t taken = output_step(step::copy_run, [&] {
        BytesView run = source_.take(wanted);
        files_.write_borrowed(kOutputChannel, run);
        borrowed_runs_ = borrowed_runs_ || !run.empty();
        return run.size();
      });
      missing_ += wanted - taken;
      return;
    }
    if (writer_.takes_sectors_whole() && !source_.track_image()) {
      std::size_t wanted = static_cast<std::size_t>(count) * kSectorSize;
      std::size_t copied = output_step(step::copy_run, [&] {
        return files_.copy(kImageChannel, kOutputChannel, wanted);
      });
      missing_ += wanted - copied;
      return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      std::size_t got = output_step(step::copy_run, [&] {
        return source_.read_into(sector_buffer_.data(), sector_buffer_.size());
      });
      if (got < sector_buffer_.size())
        missing_ += (sector_buffer_.size() - got) +
                    static_cast<std::uint64_t>(count - i - 1) * sector_buffer_.size();
      if (got == 0) return;
      output_step(step::copy_run,
                  [&] { emit(writer_.sector(BytesView(sector_buffer_.data(), got))); });
      if (got < sector_buffer_.size()) return;
    }
  }

  Session& session_;
  Files& files_;
  Console& console_;
  Steps steps_;
  const ImageName& image_;
  // Of the files written from this image, told apart as the host's file system tells them.
  ImageHostNames host_names_{[this](BytesView name) { return session_.host.name_key(name); }};
  std::uint64_t missing_ = 0;     // bytes of the current file beyond the end of the image
  bool borrowed_runs_ = false;    // runs of the current file wait in the output channel
  std::optional<unsigned> total_sectors_;  // of the volume information block, when read
  std::optional<std::uint64_t> image_size_;  // of a sector image, when the host told it
  std::array<char, kSectorSize> sector_buffer_{};
  FileWriter writer_;
  RememberedSectors remembered_;  // the index and descriptors read, for the check
  ImageSource source_;  // the sector image, or a track image read as one
  FileChoice choice_;   // the files that -n names, or all
  bool print_;          // the files go to standard output (--print)
};

}  // namespace

Outcome extract_image(Session& session, const ImageName& image) {
  return ImageExtraction(session, image).extract();
}

}  // namespace ti
