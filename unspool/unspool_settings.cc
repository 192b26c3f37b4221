// SPDX-License-Identifier: MIT
#include "unspool/unspool_settings.h"

#include <optional>
#include <string>

#include "unspool/catalogue.h"
#include "unspool/check_disk.h"
#include "unspool/extract_image.h"
#include "unspool/file_choice.h"
#include "unspool/file_form.h"

namespace ti {
namespace {

constexpr std::string_view kTsv = "tsv";

// Each image is checked under --check, listed under --list, else unpacked in the form
// the options choose.
Outcome unspool_image(Session& session, const ImageName& image) {
  if (session.command_line.has(kCheckOption)) return check_disk(session, image);
  if (session.command_line.has(kListOption)) return list_catalogue(session, image);
  return extract_image(session, image);
}

// Options that cannot be met together, or a value that --list does not know.
std::optional<Bytes> options_problem(const CommandLine& line) {
  if (line.has(kTifilesOption) && line.has(kPlainOption))
    return Bytes("--tifiles, --plain: the two cannot be given together");
  // --print writes the plain contents to standard output: no catalogue, no other form.
  for (std::string_view other : {kListOption, kTifilesOption, kPlainOption})
    if (line.has(kPrintOption) && line.has(other))
      return "--print, " + Bytes(other) + ": the two cannot be given together";
  if (std::optional<std::string> form = line.value(kListOption); form && !form->empty() && *form != kTsv)
    return "--list=" + *form + ": unknown form of the catalogue (known: --list, --list=tsv)";
  // The check writes no file, and its table is the tab-separated form.
  if (line.has(kCheckOption)) {
    for (std::string_view writing : {kTifilesOption, kPlainOption, kPrintOption})
      if (line.has(writing))
        return "--check, " + Bytes(writing) + ": the check writes no file";
    if (line.has(kListOption) && line.value(kListOption)->empty())
      return Bytes("--check, --list: the check's table is --list=tsv");
  }
  return std::nullopt;
}

// The data forms: the tab-separated catalogue and the printed files have standard
// output to themselves, and a reader that stops reading them (| head) ends the run; so
// does one of the aligned catalogue, a text that is read rather than a log of work done.
OutputUse unspool_output_use(const CommandLine& line) {
  OutputUse use;
  bool tsv = line.value(kListOption) == std::string(kTsv);
  bool print = line.has(kPrintOption);
  use.data_alone = tsv || print;
  use.banner = !print;
  use.stop_at_closed_pipe = line.has(kListOption) || print;
  return use;
}

}  // namespace

ToolSettings unspool_settings() {
  return ToolSettings{
      .banner = "UNSPOOL v1.00",
      .usage = "Usage:  UNSPOOL filename[.v9 ]",
      .default_extension = ".V9",
      .module_name = "UNSPOOL ",
      .failure_handler = true,
      .per_image = &unspool_image,
      .program_name = "unspool",
      .version = TI_VERSION,
      .description = {
          "Unpacks V9T9 sector images of TI-99/4A disks into directories of files: each",
          "file of a disk becomes one host file, its 128-byte header and then its data.",
          "PC99 track images are read directly, as retrack reads them: unspool games.dsk",
          "Flux captures (SCP, MFI) are read directly too: unspool -l games.scp",
          "  -l, --list     print each disk's catalogue, write nothing: unspool -l games",
          "  --list=tsv     the catalogue as a table for scripts, alone on standard output",
          "  -n NAME, --name=NAME  only the files of that TI name (* and ? as in patterns;",
          "                 again for more names): unspool -n LOAD games",
          "  -p, --print    the plain contents of the files to standard output, nothing",
          "                 else: unspool -p -n README docs | less",
          "  -t, --tifiles  each file with the TIFILES header instead: unspool -t games",
          "  --plain        each file's contents alone (DIS/VAR records as lines of text,",
          "                 BASIC programs as LIST prints them): unspool --plain docs",
          "  -c, --check    say what is wrong with each disk's file system, write nothing:",
          "                 unspool -c games; with --list=tsv as one table",
      },
      .options = {{"-l", kListOption, OptionValue::optional},
                  {"-t", kTifilesOption},
                  {"", kPlainOption},
                  {"-n", kNameOption, OptionValue::required},
                  {"-p", kPrintOption},
                  {"-c", kCheckOption},
                  kKeepGoingOption,
                  kOutputOption},
      .check_options = &options_problem,
      .output_use = &unspool_output_use,
      .reads = {ImageKind::sector_image, ImageKind::track_image},
  };
}

}  // namespace ti
