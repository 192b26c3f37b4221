#include "common/batch.h"

#include "common/argument.h"
#include "common/failure_report.h"
#include "common/listing_command.h"
#include "common/listing_reader.h"
#include "common/memory_reserve.h"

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
}  // namespace step

constexpr BytesView kKeyPrompt = "Hit any key to return to system";

// The end after a failure report: every channel closed with what is buffered for it,
// then, at a console, the key prompt.
int end_after_failure(const ToolSettings& settings, Session& session, RunTimeError& error) {
  session.console.flush();
  session.console.write_raw(failure_report(error, settings.module_name, settings.failure_handler));
  session.files.close_all(/*report_failures=*/false);
  Host& host = session.host;
  if (host.input_is_terminal() && host.output_is_terminal()) {
    session.console.write_raw(Bytes(kLineEnd) + Bytes(kKeyPrompt));
    host.wait_for_key();
    session.console.write_raw(kLineEnd);
  }
  return kExitFailure;
}

Outcome walk_listing(const ToolSettings& settings, Session& session, Steps& steps,
                     const SplitArgument& argument) {
  ListingReader reader(session.files, kListingChannel);
  while (!steps.run(step::end_test, Line::before_output, [&] { return reader.at_end(); })) {
    Bytes listed = steps.run(step::read_name, Line::before_output, [&] { return reader.next_name(); });
    ImageName image;
    image.base = base_name(listed);
    image.extension = argument.extension;
    image.path = argument.directory + image.base + image.extension;
    if (settings.per_image(session, image) == Outcome::stop) return Outcome::stop;
  }
  return Outcome::next;
}

}  // namespace

int run_batch(const ToolSettings& settings, Host& host, const std::vector<std::string>& args) {
  MemoryReserve reserve(host, settings.module_name, settings.failure_handler);
  Console console(host);
  Files files(host);
  FailureHandler handler;
  Session session{host, console, files, handler};
  Steps steps(handler, procedure::run_batch);
  try {
    console.print_line("");
    console.print_line(settings.banner);
    console.print_line("");
    if (settings.failure_handler) handler.install();

    Bytes text = argument_text(args);
    if (text.empty()) {
      console.print_line(settings.usage);
      console.print_line("");
      return kExitNormal;
    }
    SplitArgument argument = split_argument(text, settings.default_extension);
    console.flush();  // an interpreter started as a child writes to the same console
    steps.run(step::listing, Line::before_output, [&] { run_listing_command(host, argument); });
    steps.run(step::open_listing, Line::before_output,
              [&] { files.open(kListingChannel, kListingFile, OpenMode::input); });

    Outcome outcome = walk_listing(settings, session, steps, argument);

    steps.run(step::close_listing, Line::output, [&] { files.close(kListingChannel); });
    // A listing file that may not be deleted stays behind; the run still ends normally.
    steps.run_tolerant(step::delete_listing, Line::output,
                       [&] { files.delete_file(kListingFile); });
    steps.run(step::close_channels, Line::output, [&] { files.close_all(/*report_failures=*/true); });
    console.flush();
    return outcome == Outcome::stop ? kExitStopped : kExitNormal;
  } catch (RunTimeError& error) {
    error.locate(Line::before_output, CodeLocation{procedure::run_batch, 0});
    return end_after_failure(settings, session, error);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside any step: reported as the front end's own failure.
    RunTimeError error(err::out_of_memory);
    error.locate(Line::before_output, CodeLocation{procedure::run_batch, 0});
    return end_after_failure(settings, session, error);
  } catch (const std::length_error&) {
    RunTimeError error(err::out_of_memory);
    error.locate(Line::before_output, CodeLocation{procedure::run_batch, 0});
    return end_after_failure(settings, session, error);
  }
}

}  // namespace ti
