// SPDX-License-Identifier: MIT
#include "batch/diagnostics.h"

#include <algorithm>

#include "base/error_table.h"
#include "files/directory_cache.h"
#include "files/dos_name.h"
#include "files/name_check.h"
#include "files/wildcard.h"

namespace ti {
namespace {

// Own words for failures that no host error and no layer below explains: the ones that
// come from the data of an image.
BytesView default_cause(int number) {
  // Reached only after the context gave neither a cause nor host words. The empty default makes
  // failure_explanation go on to the general text of the error table.
  switch (number) {
    case err::illegal_function_call:
      return "the data ends where the disk format needs more: the image is cut short or damaged";
    case err::overflow:
    case err::division_by_zero:
      return "the volume information block gives an impossible disk size: the image is damaged";
    case err::bad_record_number:
      return "a sector number lies out of range: the image is damaged";
    case err::input_past_end:
      return "the listing ends in blanks";
    default: return {};
  }
}

constexpr std::size_t kVolumeMark = 13;  // bytes 13-15 of sector 0: "DSK"
constexpr std::size_t kVolumeMarkSize = 3;
constexpr std::size_t kTrackLook = 8192;  // how far into a track image the marks are looked for
constexpr unsigned char kIdMark = 0xFE;
constexpr unsigned char kDataMark = 0xFB;
constexpr std::size_t kIdToData = 64;  // an ID field, its check bytes and a gap

// The size test comes first, so a block under 16 bytes is simply no match and substr never starts
// beyond the end. Case is ignored: "dsk" counts as well.
bool has_volume_mark(BytesView block) {
  return block.size() >= kVolumeMark + kVolumeMarkSize &&
         upper_ascii(block.substr(kVolumeMark, kVolumeMarkSize)) == "DSK";
}

// Pairs each ID mark with the nearest data mark after it. With the ID mark at 100 and the data
// mark at 140, the gap of 40 is within 64, so the field starts at 141 and "DSK" must stand at 154
// to 156.
bool looks_like_track_image(BytesView start) {
  for (std::size_t id = start.find(static_cast<char>(kIdMark)); id != BytesView::npos;
       id = start.find(static_cast<char>(kIdMark), id + 1)) {
    std::size_t data = start.find(static_cast<char>(kDataMark), id + 1);
    // With no data mark after this ID mark, there is none after a later one either.
    if (data == BytesView::npos) return false;
    // The first close pair decides: when its field lacks the volume mark, no later pair is tried.
    // A wider gap means that the 0xFE byte belongs to no such pair, and the search moves on.
    if (data - id <= kIdToData) return has_volume_mark(start.substr(data + 1));
  }
  return false;
}

Bytes lower_ascii(BytesView text) {
  Bytes out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The final component of a pattern (after its directory part).
BytesView final_component(BytesView pattern, std::size_t directory_size) {
  return directory_size <= pattern.size() ? pattern.substr(directory_size) : pattern;
}

}  // namespace

Bytes failure_explanation(const RunTimeError& error, Host& host) {
  const ErrorContext& context = error.context();
  if (context.object.empty()) return {};
  Bytes cause = context.cause;
  // Host words stand alone or go in parentheses after the tool's own cause, so neither hides the
  // other. The two fallbacks below run only while the cause is still empty, the specific one
  // before the general one.
  if (context.host_error != 0) {
    Bytes host_words = host.error_text(context.host_error);
    cause = cause.empty() ? host_words : cause + " (" + host_words + ")";
  }
  if (cause.empty()) cause = Bytes(default_cause(error.number()));
  if (cause.empty()) cause = Bytes(error_message(error.number()));
  Bytes line = context.object + ": " + cause;
  if (!context.hint.empty()) line += "; " + context.hint;
  return line;
}

// Writes kind only when it returns true, so a caller must not rely on it after false. The sector
// test needs only the first 16 bytes and goes first.
bool recognise_image_start(BytesView image, ImageKind& kind) {
  BytesView start = image.substr(0, kTrackLook);
  if (has_volume_mark(start)) {
    kind = ImageKind::sector_image;
    return true;
  }
  if (looks_like_track_image(start)) {
    kind = ImageKind::track_image;
    return true;
  }
  return false;
}

bool recognise_image(Files& files, int channel, ImageKind& kind) {
  try {
    if (!files.is_open(channel)) return false;
    // The look must begin at the first byte, or the mark offsets would not line up. The channel's
    // position is not put back afterwards.
    files.set_position(channel, 1);
    return recognise_image_start(files.read(channel, kTrackLook), kind);
  } catch (const RunTimeError&) {
    // An image that cannot be read gets no hint; its kind was told already.
  }
  return false;
}

ErrorContext wrong_kind_context(ImageKind found) {
  if (found == ImageKind::track_image)
    return ErrorContext{.cause = "is a PC99 track image", .hint = "convert it with retrack"};
  return ErrorContext{.cause = "is a V9T9 sector image already", .hint = "unpack it with unspool"};
}

Bytes wrong_kind_hint(BytesView image_name, ImageKind found) {
  ErrorContext context = wrong_kind_context(found);
  return Bytes(image_name) + ": " + context.cause + ": " + context.hint;
}

std::vector<std::string> same_base_other_extension(Host& host, const SplitArgument& argument) {
  constexpr std::size_t kAtMost = 3;
  std::vector<std::string> found;
  BytesView base_pattern = final_component(argument.pattern_base, argument.directory.size());
  // An empty base name has nothing to match, so the directory is not read at all.
  if (base_pattern.empty()) return found;
  bool drives = host.keeps_drive_letters();
  BytesView directory_part = argument.directory;
  // On a host without drive letters, the drive is taken off before the path is built.
  if (!drives) directory_part = without_drive(directory_part);
  std::vector<std::string> names;
  std::string directory = DirectoryCache(host).host_path(DosName::unchecked(directory_part, drives));
  if (host.list_directory(directory, names) != 0) return found;
  // Sorted before the cut at three, so the names offered do not depend on the order in which the
  // host lists them.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::size_t dot = name.find_last_of('.');
    // Skips names that start with a dot or have none. Every name returned therefore has a dot,
    // which nothing_matched_line relies on.
    if (name.front() == '.' || dot == std::string::npos) continue;
    // The last dot starts the extension and case is ignored: for ".V9", "game.v9" is skipped while
    // "game.dsk" goes on to the base name test.
    if (upper_ascii(BytesView(name).substr(dot)) == upper_ascii(argument.extension)) continue;
    if (!wildcard_match(base_pattern, BytesView(name).substr(0, dot))) continue;
    found.push_back(name);
    if (found.size() == kAtMost) break;
  }
  return found;
}

Bytes nothing_matched_line(BytesView program, const SplitArgument& argument,
                           const std::vector<std::string>& others) {
  Bytes pattern = argument.pattern_base + argument.extension;
  Bytes where = argument.directory.empty() ? Bytes("the current directory") : argument.directory;
  Bytes line = pattern + ": nothing matched in " + where;
  if (others.empty()) return line;
  // Only the first name is used, and it must hold a dot, since substr below is given the dot's
  // position.
  const std::string& other = others.front();
  std::size_t dot = other.find_last_of('.');
  BytesView base_pattern = final_component(argument.pattern_base, argument.directory.size());
  bool wildcards = base_pattern.find_first_of("*?") != BytesView::npos;
  Bytes example;
  // With wildcards the example keeps the pattern and changes only the extension: GAME* and a found
  // GAME1.DSK give 'game*.dsk'. The single quotes keep a Unix shell from expanding it. Without
  // wildcards, the found name is shown as the host spells it.
  if (wildcards) {
    example.append(1, '\'');
    example.append(lower_ascii(argument.pattern_base));
    example.append(lower_ascii(BytesView(other).substr(dot)));
    example.append(1, '\'');
  } else {
    example.append(lower_ascii(argument.directory));
    example.append(other);
  }
  line.append("; ");
  line.append(upper_ascii(other));
  line.append(" is here: give the extension, as in ");
  line.append(program);
  line.append(1, ' ');
  line.append(example);
  return line;
}

}  // namespace ti
