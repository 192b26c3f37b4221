// SPDX-License-Identifier: MIT
#pragma once
// The options of the host, as a Unix user types them: -h/--help, -V/--version, each
// tool's own options, and "--" that ends the options so that a pattern may begin with
// "-". Every other argument is a pattern; an argument that begins with "-" before "--"
// and is no option of the tool is an unknown option.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ti {

enum class Request { patterns, help, version, unknown_option };

// One option of a tool: a short form ("-l", or empty), a long form ("--list"), and
// whether the long form may carry a value ("--list=tsv").
struct OptionSpec {
  std::string_view short_form;
  std::string_view long_form;
  bool takes_value = false;
};

// An option given on the command line, named by its long form.
struct GivenOption {
  std::string_view long_form;
  std::string value;  // what followed "=", or empty
};

struct CommandLine {
  Request request = Request::patterns;  // the first of help, version, unknown decides
  std::vector<std::string> patterns;    // in the order given
  std::vector<GivenOption> options;     // the tool's own options, in the order given
  std::string unknown;                  // the first unknown option

  bool has(std::string_view long_form) const;
  // The value of the last such option given, if any was.
  std::optional<std::string> value(std::string_view long_form) const;
};

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const OptionSpec> tool_options = {});

}  // namespace ti
