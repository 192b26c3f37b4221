// SPDX-License-Identifier: MIT
#include "batch/listing_command.h"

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

Bytes listing_command(const SplitArgument& argument) {
  return "DIR /B " + quoted_pattern(argument) + " > " + Bytes(kListingFile);
}


void check_listing_command(const SplitArgument& argument) {
  if (listing_command(argument).size() > kLongestCommand) raise_error(err::illegal_function_call);
  check_name(argument.pattern_base + argument.extension, /*allow_wildcards=*/true);
}

std::optional<WrittenListing> run_listing_command(Host& host, const SplitArgument& argument,
                                                   DirectoryCache* directories) {
  check_listing_command(argument);
  Bytes command = listing_command(argument);

  if (auto interpreter = host.environment("COMSPEC")) {
    // The command reaches that interpreter unquoted: nothing in the pattern may make it
    // run anything but the listing.
    if ((argument.pattern_base + argument.extension).find_first_of(kInterpreterSpecials) !=
        Bytes::npos)
      raise_error(err::bad_file_name);
    int rc = host.run_program(*interpreter, {"/C", command});
    if (rc < 0) raise_error(error_for(HostOperation::run_program, -rc));
    return std::nullopt;
  }
  BuiltinDirResult result = run_builtin_dir(host, command, directories);
  if (result.error) raise_error(error_for(result.operation, result.error));
  return WrittenListing{result.reading, *result.written};
}

}  // namespace ti
