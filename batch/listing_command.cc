// SPDX-License-Identifier: MIT
#include "batch/listing_command.h"

#include <string>
#include <vector>

#include "batch/builtin_dir.h"
#include "host/host_errors.h"
#include "files/name_check.h"
#include "base/run_time_error.h"

namespace ti {
namespace {

// The characters a DOS-style command interpreter (cmd.exe) gives a meaning of its own in
// a command: & joins commands, ^ escapes, % and ! expand variables, ( ) group commands.
// The name check already refuses the others (< > | and the double quote).
constexpr BytesView kInterpreterSpecials = "&^%!()";

// A DOS-style interpreter splits its command at blanks: a pattern holding one is given in
// double quotes, which no name may hold, so that it stays one pattern.
Bytes quoted_pattern(const SplitArgument& argument) {
  Bytes pattern = argument.pattern_base + argument.extension;
  if (pattern.find(' ') == Bytes::npos) return pattern;
  return '"' + pattern + '"';
}

}  // namespace

// The listing file, quoted as the pattern is where its directory holds a blank.
Bytes quoted_file(BytesView file) {
  if (file.find(' ') == BytesView::npos) return Bytes(file);
  return '"' + Bytes(file) + '"';
}

Bytes listing_command(const SplitArgument& argument, const ListingPlace& place) {
  return "DIR /B " + quoted_pattern(argument) + " > " + quoted_file(place.file);
}


void check_listing_command(const SplitArgument& argument, const ListingPlace& place) {
  Bytes pattern = argument.pattern_base + argument.extension;
  std::size_t command = listing_command(argument, place).size();
  if (command > kLongestCommand) {
    std::size_t room = kLongestCommand - (command - pattern.size());
    raise_error(err::illegal_function_call,
                ErrorContext{.object = "the pattern",
                             .cause = "is " + std::to_string(pattern.size()) +
                                      " characters; at most " + std::to_string(room) +
                                      " fit the listing command"});
  }
  check_name(pattern, /*allow_wildcards=*/true);
}

ListingResult run_listing_command(Host& host, const SplitArgument& argument, const SayLine& say,
                                  DirectoryCache* directories, const ListingPlace& place) {
  check_listing_command(argument, place);
  Bytes command = listing_command(argument, place);

  if (auto interpreter = host.environment("COMSPEC")) {
    // The command reaches that interpreter unquoted: nothing in the pattern may make it
    // run anything but the listing.
    if ((argument.pattern_base + argument.extension).find_first_of(kInterpreterSpecials) !=
        Bytes::npos)
      raise_error(err::bad_file_name,
                  ErrorContext{.object = argument.pattern_base + argument.extension,
                               .cause = "holds a character that the command interpreter "
                                        "would take as a command (& ^ % ! ( ))"});
    std::vector<std::string> arguments;
    if (std::string utf16 = host.utf16_listing_switch(); !utf16.empty())
      arguments.push_back(utf16);
    arguments.push_back("/C");
    arguments.push_back(command);
    int rc = host.run_program(*interpreter, arguments);
    if (rc < 0)
      raise_error(error_for(HostOperation::run_program, -rc),
                  ErrorContext{.object = *interpreter,
                               .host_error = -rc,
                               .cause = "the command interpreter (COMSPEC) cannot be started"});
    return {};
  }
  BuiltinDirResult result = run_builtin_dir(host, command, say, directories, place.may_hold);
  // A listing file that cannot be created is the directory's failure: it is named, with
  // the host's cause.
  if (result.error && result.operation == HostOperation::open_output)
    raise_error(error_for(result.operation, result.error),
                ErrorContext{.object = place.directory_shown,
                             .host_error = result.error,
                             .cause = "cannot take the listing file " + Bytes(kListingFile),
                             .hint = place.hint});
  if (result.error)
    raise_error(error_for(result.operation, result.error),
                ErrorContext{.object = place.file, .host_error = result.error});
  if (result.held) return ListingResult{std::nullopt, std::move(result.held), result.left_out};
  return ListingResult{WrittenListing{result.reading, *result.written}, std::nullopt,
                       result.left_out};
}

}  // namespace ti
