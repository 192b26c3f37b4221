// SPDX-License-Identifier: MIT
#include "retrack/retrack_settings.h"

#include <optional>
#include <string>

#include "retrack/convert_track_image.h"
#include "retrack/write_track_image.h"

namespace ti {
namespace {

// Supplies the settings that turn the shared batch runner into this tool, and chooses the kind of
// output from the command line. One function parses the option: the option check uses it to reject
// an unknown name, and the per-image callback calls it again to pick the sector image converter or
// the track image writer. No parsed result is kept between the two.
constexpr std::string_view kToOption = "--to";

// The kinds of output --to names, in lower case.
struct NamedOutput {
  std::string_view name;
  OutputKind kind;
};
// Names must be in lower case, because the option's value is folded before it is compared. The
// message in options_problem lists the same names by hand, so the two change together.
constexpr NamedOutput kOutputs[] = {
    {"v9", OutputKind::v9},
    {"hfe", OutputKind::hfe},
    {"pc99", OutputKind::pc99},
};

// Without the option the result is v9, and an unknown name gives nullopt. --to=HFE is folded to
// hfe and matches.
std::optional<OutputKind> output_kind(const CommandLine& line) {
  std::optional<std::string> value = line.value(kToOption);
  if (!value) return OutputKind::v9;
  std::string lower = *value;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const NamedOutput& output : kOutputs)
    if (lower == output.name) return output.kind;
  return std::nullopt;
}

// Returns the text of the problem, or nullopt when there is none. The value can be dereferenced
// because output_kind gives nullopt only when the option has one.
std::optional<Bytes> options_problem(const CommandLine& line) {
  if (!output_kind(line))
    return "--to=" + *line.value(kToOption) +
           ": unknown kind of output (known: --to=v9, --to=hfe, --to=pc99)";
  return std::nullopt;
}

// The sector image of today's conversion, or a track image written.
Outcome retrack_image(Session& session, const ImageName& image) {
  OutputKind kind = output_kind(session.command_line).value_or(OutputKind::v9);
  if (kind == OutputKind::v9) return convert_track_image(session, image);
  return write_track_image(session, image, kind);
}

}  // namespace

ToolSettings retrack_settings() {
  return ToolSettings{
      .banner = "RETRACK v1.00",
      .usage = "Usage:  RETRACK filename[.dsk]",
      .default_extension = ".DSK",
      .module_name = "RETRACK ",
      .failure_handler = false,
      .per_image = &retrack_image,
      .program_name = "retrack",
      .version = TI_VERSION,
      .description = {
          "Converts PC99 track images and HFE images of TI-99/4A disks into V9T9 sector",
          "images of the same base name (.V9), the sectors found by their address marks.",
          "Flux captures (SCP, MFI) are read too, each sector from its best revolution.",
          "A damaged image costs only its damaged sectors, each one named; the run then",
          "ends with status 4 (done, with damage). -m, --map: a sector map of each image.",
          "--to=hfe, --to=pc99: any image (sector images too) written as NAME.HFE for",
          "floppy emulators or as a PC99 track image NAME.DTK instead.",
      },
      .options = {{"-m", "--map"}, {"", kToOption, OptionValue::required}, kKeepGoingOption,
                  kOutputOption},
      .kind = ImageKind::track_image,
      .check_options = &options_problem,
      .reads = {ImageKind::track_image},
  };
}

}  // namespace ti
