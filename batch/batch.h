// SPDX-License-Identifier: MIT
#pragma once
// The batch front end shared by both programs: start lines, the argument, the listing of
// matching images into the listing file, the walk through that list, and the end of the
// run. Everything that differs between the two tools stands in ToolSettings.
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "batch/command_line.h"
#include "batch/console.h"
#include "batch/exit_status.h"
#include "batch/image_extensions.h"
#include "files/files.h"
#include "host/host.h"
#include "base/steps.h"

namespace ti {

// What a per-image procedure works on. The progress lines use base + extension; the
// image is opened at path, which also holds the directory part of the argument
// ("images/" + base + extension) so that a pattern like images/*.v9 finds its files.
struct ImageName {
  Bytes base;
  Bytes extension;
  Bytes path;
};

enum class Outcome { next, stop };


// What the run has come to beyond each image's own outcome: damage found, names left
// out, anything that makes a finished run end with a status other than 0.
struct RunRecord {
  int status = kExitNormal;
  void note(int exit_status) { status = more_severe(status, exit_status); }
  void note_damage() { note(kExitDamage); }
  // Whether the column heads of a table that spans the whole run (the tab-separated
  // catalogue of several images) have been printed: a script reads them once.
  bool table_heads_printed = false;
};

// Everything a per-image procedure needs of the run.
struct Session {
  Host& host;
  Console& console;
  Files& files;
  const FailureHandler& handler;
  const CommandLine& command_line;  // the tool's own options among it
  RunRecord& record;
  BytesView program_name;  // "unspool", the first word of each error-stream line

  // A line on the error stream: "<program>: <line>".
  void diagnose(BytesView line) { console.diagnose(program_name, line); }
  // A line on the console, or else on the error stream.
  void say(BytesView line, bool on_console) {
    if (on_console)
      console.print_line(line);
    else
      diagnose(line);
  }
};

using PerImageProcedure = Outcome (*)(Session& session, const ImageName& image);
// How the options given use standard output (console.h).
using OutputUseChoice = OutputUse (*)(const CommandLine& command_line);
// What is wrong with a command line of known options (two that exclude each other, a
// value that the option does not take), or nothing.
using OptionsCheck = std::optional<Bytes> (*)(const CommandLine& command_line);

struct ToolSettings {
  Bytes banner;             // "UNSPOOL v1.00"
  Bytes usage;              // "Usage:  UNSPOOL filename[.v9 ]"
  Bytes default_extension;  // ".V9"
  Bytes module_name;        // eight characters: "UNSPOOL "
  bool failure_handler;     // UNSPOOL's handler, with line numbers in its reports
  PerImageProcedure per_image;
  Bytes program_name;               // "unspool", as --version names it
  Bytes version;                    // the project's version, "1.0.0"
  std::vector<Bytes> description;   // what the tool does, the first lines of --help
  std::vector<OptionSpec> options;  // the tool's own options, besides -h, -V and --
  ImageKind kind = ImageKind::sector_image;  // the kind of image the tool reads
  OptionsCheck check_options = nullptr;  // refused like an unknown option, status 64
  OutputUseChoice output_use = nullptr;  // none: standard output is the console
  // The kinds of image the tool reads: an argument without an extension that matches
  // nothing is tried with their other extensions (image_extensions.h).
  std::vector<ImageKind> reads{};
};

// -k / --keep-going, an option of both tools: an image of the wrong kind is passed over
// and the batch goes on (the run then ends with status 2).
inline constexpr OptionSpec kKeepGoingOption{"-k", "--keep-going"};
// -o DIR / --output=DIR, an option of both tools: the outputs (and the listing file) go
// into DIR, which must exist; images are read where the patterns say.
inline constexpr OptionSpec kOutputOption{"-o", "--output", OptionValue::required};

// The whole run of either program; returns the exit status. Each argument is a pattern
// of its own (listed and processed in turn, after one banner), unless it is an option
// (--help, --version, "--").
int run_batch(const ToolSettings& settings, Host& host, const std::vector<std::string>& args);

}  // namespace ti
