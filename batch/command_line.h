// SPDX-License-Identifier: MIT
#pragma once
// The options of the host, as a Unix user types them: -h/--help, -V/--version, each
// tool's own options, and "--" that ends the options so that a pattern may begin with
// "-". Every other argument is a pattern; an argument that begins with "-" before "--"
// and is no option of the tool is an unknown option.
//
// As getopt takes them: short options combine ("-lk" is "-l -k"); an option that needs
// a value takes it joined ("-oDIR", "--output=DIR") or as the next argument ("-o DIR",
// "--output DIR"); an option whose value may be left out takes one only with "="
// ("--list=tsv"), so that "--list games" lists GAMES.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ti {

enum class Request { patterns, help, version, unknown_option, missing_value };

// Whether an option carries a value.
enum class OptionValue {
  none,      // "-l", "--list"
  optional,  // "--list" or "--list=tsv": the value only after "="
  required,  // "-o DIR", "-oDIR", "--output DIR", "--output=DIR"
};

// One option of a tool: a short form ("-l", or empty), a long form ("--list"), and
// the value it carries.
struct OptionSpec {
  std::string_view short_form;
  std::string_view long_form;
  OptionValue value = OptionValue::none;
};

// An option given on the command line, named by its long form.
struct GivenOption {
  std::string_view long_form;
  std::string value;  // its value, or empty
};

struct CommandLine {
  Request request = Request::patterns;  // the first of help, version, unknown decides
  std::vector<std::string> patterns;    // in the order given
  std::vector<GivenOption> options;     // the tool's own options, in the order given
  std::string unknown;  // the first unknown option, or the option left without its value

  bool has(std::string_view long_form) const;
  // The value of the last such option given, if any was.
  std::optional<std::string> value(std::string_view long_form) const;
  // The values of every such option given, in order (for a repeatable option).
  std::vector<std::string> values(std::string_view long_form) const;
};

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const OptionSpec> tool_options = {});

}  // namespace ti
