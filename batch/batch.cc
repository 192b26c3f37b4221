// SPDX-License-Identifier: MIT
#include "batch/batch.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "batch/argument.h"
#include "batch/command_line.h"
#include "batch/diagnostics.h"
#include "batch/failure_report.h"
#include "batch/listing_command.h"
#include "batch/listing_reader.h"
#include "batch/memory_reserve.h"
#include "files/name_check.h"

namespace ti {
namespace {

// Step numbers of the front end, the second half of a report's code location.
namespace step {
constexpr std::uint16_t listing = 5;
constexpr std::uint16_t open_listing = 6;
constexpr std::uint16_t end_test = 7;
constexpr std::uint16_t read_name = 8;
constexpr std::uint16_t close_listing = 9;
constexpr std::uint16_t delete_listing = 10;
constexpr std::uint16_t close_channels = 11;
constexpr std::uint16_t pass_over_image = 12;
}  // namespace step

constexpr std::string_view kKeepGoing = kKeepGoingOption.long_form;

constexpr BytesView kKeyPrompt = "Hit any key to return to system";

// The lines of --help that both tools share, after each tool's own description.
std::vector<Bytes> common_help(const ToolSettings& settings) {
  return {
      "Each argument is a file name or a wildcard pattern (* and ?), with or without",
      "an extension (default " + settings.default_extension +
          "), listed and processed by itself, in order.",
      "Output: a line per item on standard output, CR LF ended; what is written goes",
      "to the current directory. Options: -h, --help this text; -V, --version the",
      "version; -k, --keep-going pass over images of the wrong kind and go on;",
      "-o DIR, --output=DIR write into DIR (which must exist) instead;",
      "-- ends the options (a pattern may then begin with -).",
      "A line on the error stream says what happened: \"" + settings.program_name +
          ": <what>: <cause>\".",
      "Exit status: 0 done, 1 a failure report, 2 an image of the wrong kind stopped",
      "the batch (or was passed over), 3 an argument matched no image, 4 done, with",
      "damage (the error stream says what was lost), 64 an unknown option. When",
      "several apply, the first of 1, 2, 3, 4 wins.",
  };
}

// The usage line of the error stream, for a command line the tool cannot take.
Bytes usage_line(const ToolSettings& settings) {
  Bytes extension;
  for (char c : settings.default_extension)
    extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return "usage: " + settings.program_name + " [option]... [--] filename[" + extension + "]...";
}

// Holds the working directory's listing lock for one argument's listing, from before the
// old listing file is removed until the new one is deleted; released on every way out,
// a failure included, before the key prompt.
class ListingLock {
 public:
  // directory: where the listing goes, when not the working directory (-o), by its host
  // path and as the line names it.
  ListingLock(Session& session, const std::string& directory, BytesView shown)
      : host_(session.host) {
    // A directory that cannot be locked (one that may not be read) is listed without the
    // lock, as a single run would list it. A run that has to wait says so, once.
    auto say = [&session, shown] {
      session.diagnose(Bytes(shown) + ": another run of unspool or retrack is working "
                       "here; this one waits until it is done");
    };
    if (directory.empty())
      host_.lock_working_directory(say);
    else
      host_.lock_directory(directory, say);
  }
  ~ListingLock() { host_.unlock_working_directory(); }
  ListingLock(const ListingLock&) = delete;
  ListingLock& operator=(const ListingLock&) = delete;

 private:
  Host& host_;
};

// The end after a failure report: every channel closed with what is buffered for it,
// then, at a console, the key prompt.
// The line that says standard output failed, and why.
void say_output_failure(Session& session, int cause) {
  session.diagnose("standard output: " + Bytes(session.host.error_text(cause)));
}

int end_after_failure(const ToolSettings& settings, Session& session, RunTimeError& error) {
  session.host.unlock_working_directory();  // a run waiting for a key holds nobody up
  session.console.hold_output_failures();
  session.console.flush();
  session.console.write_raw(failure_report(error, settings.module_name, settings.failure_handler));
  // What the report does not say, on the error stream: the object and the cause.
  try {
    Bytes line = failure_explanation(error, session.host);
    if (!line.empty()) session.diagnose(line);
  } catch (const std::exception&) {
    // No memory left for the line: the report has been given.
  }
  session.files.close_all(/*report_failures=*/false);
  Host& host = session.host;
  if (host.input_is_terminal() && host.output_is_terminal()) {
    session.console.write_raw(Bytes(kLineEnd) + Bytes(kKeyPrompt));
    host.wait_for_key();
    session.console.write_raw(kLineEnd);
  }
  if (int cause = session.console.output_failure()) say_output_failure(session, cause);
  return kExitFailure;
}

// The end when standard output failed: the files closed with what they hold, then the
// cause on the error stream, status 1; a closed pipe of data alone ends the run as done.
int end_after_output_failure(Session& session, const StandardOutputFailed& failure) {
  session.console.hold_output_failures();
  session.files.close_all(/*report_failures=*/false);
  if (failure.errno_value == EPIPE) return kExitNormal;
  say_output_failure(session, failure.errno_value);
  return kExitFailure;
}

// Memory ran out outside any step: reported as the front end's own failure.
int end_out_of_memory(const ToolSettings& settings, Session& session) {
  RunTimeError error(err::out_of_memory);
  error.locate(Line::before_output, CodeLocation{procedure::run_batch, 0});
  return end_after_failure(settings, session, error);
}

bool has_wildcard(BytesView text) { return text.find_first_of("*?") != BytesView::npos; }

// What one argument's walk through its listing came to.
struct Walk {
  Outcome outcome = Outcome::next;
  bool named_an_image = false;
};

// announce: a line for the error stream before the first image, or empty.
Walk walk_listing(const ToolSettings& settings, Session& session, Steps& steps,
                  const SplitArgument& argument, ListingReader& reader, BytesView announce) {
  // An extension with a wildcard names no file: each image is then opened under the
  // extension of its own listed name.
  bool own_extension = has_wildcard(argument.extension);
  // A DOS-style interpreter given the name of a directory lists what that directory
  // holds: names of another directory, no images of this one. Such a pattern names the
  // directory alone, as the built-in interpreter lists it (its open then fails like that
  // of any directory).
  Bytes pattern = argument.pattern_base + argument.extension;
  bool names_directory = !has_wildcard(pattern) && session.files.is_directory(pattern);
  Walk walk;
  while (!steps.run(step::end_test, Line::before_output, [&] { return reader.at_end(); })) {
    Bytes listed = steps.run(step::read_name, Line::before_output, [&] { return reader.next_name(); });
    if (names_directory) {
      if (walk.named_an_image) continue;
      std::size_t cut = pattern.find_last_of(":\\/");
      listed = cut == Bytes::npos ? pattern : pattern.substr(cut + 1);
    }
    if (!walk.named_an_image && !announce.empty()) session.diagnose(announce);
    walk.named_an_image = true;
    ImageName image;
    image.base = base_name(listed);
    image.extension = own_extension ? listed.substr(image.base.size()) : argument.extension;
    image.path = argument.directory + image.base + image.extension;
    Outcome outcome = Outcome::next;
    try {
      outcome = settings.per_image(session, image);
    } catch (RunTimeError& e) {
      // A failure that no lower layer named is about the image itself; data that ends
      // too early for the tool's kind may be an image of the other kind.
      if (e.context().object.empty() && e.number() == err::illegal_function_call) {
        ImageKind kind = settings.kind;
        if (recognise_image(session.files, kImageChannel, kind) && kind != settings.kind)
          e.context().add(wrong_kind_context(kind));
      }
      e.context().add(ErrorContext{.object = image.base + image.extension});
      throw;
    }
    if (outcome == Outcome::next) continue;
    ImageKind kind = settings.kind;
    if (recognise_image(session.files, kImageChannel, kind) && kind != settings.kind)
      session.diagnose(wrong_kind_hint(image.base + image.extension, kind));
    walk.outcome = Outcome::stop;
    if (!session.command_line.has(kKeepGoing)) break;
    // Passed over: the channels the procedure left open are closed, and the batch goes
    // on; the run still ends with the status of a stopped batch.
    steps.run(step::pass_over_image, Line::output, [&] {
      session.files.close(kImageChannel);
      session.files.close(kOutputChannel);
    });
    session.record.note(kExitStopped);
  }
  return walk;
}

// Where the listing goes: with -o into the output directory, else into the current one,
// where the built-in interpreter holds it in memory when the directory takes no file.
ListingPlace listing_place(Session& session) {
  std::optional<std::string> output = session.command_line.value(kOutputOption.long_form);
  if (!output) {
    return ListingPlace{.may_hold = true,
                        .hint = "give -o DIR for a directory that can take it"};
  }
  Host& host = session.host;
  // The directory's own host name (found without regard to case), with the separator
  // that the interpreter of the host reads.
  std::string directory = session.files.host_path(*output);
  char separator = host.keeps_drive_letters() ? '\\' : '/';
  if (host.keeps_drive_letters())
    for (char& c : directory)
      if (c == '/') c = separator;
  if (directory.empty() || directory.back() != separator) directory += separator;
  return ListingPlace{.file = directory + Bytes(kListingFile),
                      .directory = directory,
                      .directory_shown = *output};
}

// One argument: its listing, its images, and the end of its batch (the listing file
// closed and deleted, or the listing held in memory let go).
Walk run_argument(const ToolSettings& settings, Session& session, Steps& steps,
                  const SplitArgument& argument, BytesView announce = {}) {
  const ListingPlace place = listing_place(session);
  session.console.flush();  // an interpreter started as a child writes to the same console
  Files& files = session.files;
  ListingLock lock(session, place.directory, place.directory_shown);
  ListingResult listed;
  steps.run(step::listing, Line::before_output, [&] {
    check_listing_command(argument, place);
    // A listing is read only if this run wrote it: any old one goes first, and one that
    // cannot be removed ends the run before anything is listed.
    try {
      files.delete_file(place.file);
    } catch (RunTimeError& e) {
      if (e.number() != err::file_not_found) {
        e.context().add(ErrorContext{
            .hint = "an old listing of another run is in the way: ask its owner or an "
                    "administrator to remove it"});
        throw;
      }
    }
    // From here on the listing file is this run's: a signal that ends the run takes it.
    session.host.remove_at_interrupt(InterruptSlot::listing, Host::kWorkingDirectory,
                                     files.host_path(place.file));
    listed = run_listing_command(
        session.host, argument, [&session](BytesView line) { session.diagnose(line); },
        &files.directories(), place);
  });
  if (listed.held) {
    // Nothing to open, close or delete: the listing is in memory.
    session.host.remove_at_interrupt(InterruptSlot::listing, Host::kWorkingDirectory, {});
    if (listed.left_out > 0) session.record.note_damage();
    ListingReader held(files, *listed.held);
    return walk_listing(settings, session, steps, argument, held, announce);
  }
  if (listed.left_out > 0) session.record.note_damage();
  const std::optional<WrittenListing>& written = listed.written;
  steps.run(step::open_listing, Line::before_output,
            [&] {
              if (written) {
                files.read_listing(kListingChannel, written->handle, written->identity);
                return;
              }
              try {
                files.open_listing(kListingChannel, place.file);
              } catch (RunTimeError& e) {
                // No listing where the interpreter was to write it: the directory that
                // did not take it is named (the interpreter's own words went to its
                // error stream).
                if (e.number() == err::file_not_found) {
                  e.context().object = place.directory_shown;
                  e.context().cause = "the command interpreter wrote no listing file " +
                                      Bytes(kListingFile) + " here";
                  e.context().hint = place.hint;
                }
                throw;
              }
            });

  // The interpreter of COMSPEC may have been asked for a listing in UTF-16.
  bool utf16 = !written && !session.host.utf16_listing_switch().empty();
  ListingReader reader(files, kListingChannel, utf16 ? &session.host : nullptr);
  Walk walk;
  try {
    walk = walk_listing(settings, session, steps, argument, reader, announce);
  } catch (const StandardOutputFailed&) {
    // The run ends here; its listing goes as at a normal end, so that none is left behind.
    try {
      files.close(kListingChannel);
      files.delete_file(place.file);
    } catch (const RunTimeError&) {
      // It stays behind, as after a failure report.
    }
    throw;
  }

  steps.run(step::close_listing, Line::output, [&] { files.close(kListingChannel); });
  // A listing file that may not be deleted stays behind; the run still ends normally.
  steps.run_tolerant(step::delete_listing, Line::output, [&] { files.delete_file(place.file); });
  session.host.remove_at_interrupt(InterruptSlot::listing, Host::kWorkingDirectory, {});
  return walk;
}

}  // namespace

int run_batch(const ToolSettings& settings, Host& host, const std::vector<std::string>& args) {
  MemoryReserve reserve(host, settings.module_name, settings.failure_handler);
  Console console(host);
  Files files(host);
  FailureHandler handler;
  CommandLine command_line;
  RunRecord record;
  Session session{host, console, files, handler, command_line, record, settings.program_name};
  Steps steps(handler, procedure::run_batch);
  try {
    command_line = parse_command_line(args, settings.options);
    if (command_line.request == Request::unknown_option) {
      session.diagnose(command_line.unknown + ": unknown option");
      console.error_line(usage_line(settings));
      return kExitUsage;
    }
    if (command_line.request == Request::missing_value) {
      session.diagnose(command_line.unknown + ": the option needs a value");
      console.error_line(usage_line(settings));
      return kExitUsage;
    }
    if (settings.check_options && command_line.request == Request::patterns) {
      if (std::optional<Bytes> problem = settings.check_options(command_line)) {
        session.diagnose(*problem);
        console.error_line(usage_line(settings));
        return kExitUsage;
      }
    }
    std::optional<std::string> output = command_line.value(kOutputOption.long_form);
    if (output && command_line.request == Request::patterns) {
      // The outputs' directory must be there: nothing is run otherwise (--help and
      // --version need none).
      if (output->empty() || !files.is_directory(*output)) {
        session.diagnose(Bytes(*output) + ": no such directory; -o takes a directory that exists");
        return kExitUsage;
      }
      // Its files are opened under its name: one that the name check refuses could take
      // none of them.
      try {
        check_name(*output);
      } catch (const RunTimeError& e) {
        session.diagnose(Bytes(*output) + ": " + e.context().cause);
        return kExitUsage;
      }
      files.set_output_directory(*output);
    }
    if (command_line.request == Request::version) {
      console.print_line(settings.program_name + " " + settings.version);
      return kExitNormal;
    }
    bool banner = true;
    if (settings.output_use && command_line.request == Request::patterns) {
      console.use(settings.output_use(command_line));
      banner = console.output_use().banner;
    }
    if (banner) {
      console.print_line("");
      console.print_line(settings.banner);
      console.print_line("");
    }
    if (command_line.request == Request::help) {
      console.print_line(settings.usage);
      console.print_line("");
      for (const Bytes& line : settings.description) console.print_line(line);
      for (const Bytes& line : common_help(settings)) console.print_line(line);
      return kExitNormal;
    }
    if (settings.failure_handler) handler.install();

    std::vector<Bytes> texts = argument_texts(command_line.patterns);
    if (texts.empty()) {
      console.print_line(settings.usage);
      console.print_line("");
      return kExitNormal;
    }
    bool nothing_matched = false;
    Outcome outcome = Outcome::next;
    for (const Bytes& text : texts) {
      SplitArgument argument = split_argument(text, settings.default_extension);
      Walk walk = run_argument(settings, session, steps, argument);
      // Without an extension of its own, the argument is tried with the other
      // extensions of the kinds the tool reads, in the table's order.
      bool own_extension = !split_argument(text, "").extension.empty();
      for (const ImageExtension& other : kImageExtensions) {
        if (walk.named_an_image || own_extension) break;
        if (other.extension == BytesView(settings.default_extension) ||
            std::find(settings.reads.begin(), settings.reads.end(), other.kind) ==
                settings.reads.end())
          continue;
        SplitArgument tried = argument;
        tried.extension = Bytes(other.extension);
        Bytes announce = argument.pattern_base + argument.extension + ": nothing matched; " +
                         tried.pattern_base + tried.extension + " used instead";
        walk = run_argument(settings, session, steps, tried, announce);
      }
      if (!walk.named_an_image) {
        nothing_matched = true;
        session.diagnose(nothing_matched_line(
            settings.program_name, argument, same_base_other_extension(host, argument)));
      }
      outcome = walk.outcome;
      if (outcome == Outcome::stop && !command_line.has(kKeepGoing)) break;
    }
    steps.run(step::close_channels, Line::output, [&] { files.close_all(/*report_failures=*/true); });
    console.flush();
    if (outcome == Outcome::stop) record.note(kExitStopped);
    if (nothing_matched) record.note(kExitNothingMatched);
    return record.status;
  } catch (const StandardOutputFailed& failure) {
    return end_after_output_failure(session, failure);
  } catch (RunTimeError& error) {
    error.locate(Line::before_output, CodeLocation{procedure::run_batch, 0});
    return end_after_failure(settings, session, error);
  } catch (const std::bad_alloc&) {
    return end_out_of_memory(settings, session);
  } catch (const std::length_error&) {
    return end_out_of_memory(settings, session);
  }
}

}  // namespace ti
