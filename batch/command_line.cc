// SPDX-License-Identifier: MIT
#include "batch/command_line.h"

namespace ti {
namespace {

struct Option {
  std::string_view text;
  Request request;
};

constexpr Option kOptions[] = {
    {"-h", Request::help},
    {"--help", Request::help},
    {"-V", Request::version},
    {"--version", Request::version},
};

constexpr std::string_view kEndOfOptions = "--";

void request(CommandLine& line, Request what) {
  if (line.request == Request::patterns) line.request = what;
}

// A tool option that arg gives, if it gives one.
std::optional<GivenOption> tool_option(std::string_view arg,
                                       std::span<const OptionSpec> tool_options) {
  for (const OptionSpec& known : tool_options) {
    if (arg == known.long_form || (!known.short_form.empty() && arg == known.short_form))
      return GivenOption{known.long_form, ""};
    if (known.takes_value && arg.size() > known.long_form.size() &&
        arg.starts_with(known.long_form) && arg[known.long_form.size()] == '=')
      return GivenOption{known.long_form, std::string(arg.substr(known.long_form.size() + 1))};
  }
  return std::nullopt;
}

}  // namespace

bool CommandLine::has(std::string_view long_form) const {
  for (const GivenOption& option : options)
    if (option.long_form == long_form) return true;
  return false;
}

std::optional<std::string> CommandLine::value(std::string_view long_form) const {
  std::optional<std::string> found;
  for (const GivenOption& option : options)
    if (option.long_form == long_form) found = option.value;
  return found;
}

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const OptionSpec> tool_options) {
  CommandLine line;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == kEndOfOptions) {
      options = false;
      continue;
    }
    if (!options || arg.size() < 2 || arg[0] != '-') {
      line.patterns.push_back(arg);
      continue;
    }
    bool taken = false;
    for (const Option& option : kOptions) {
      if (arg != option.text) continue;
      request(line, option.request);
      taken = true;
    }
    if (taken) continue;
    if (std::optional<GivenOption> given = tool_option(arg, tool_options)) {
      line.options.push_back(*given);
      continue;
    }
    if (line.unknown.empty()) line.unknown = arg;
    request(line, Request::unknown_option);
  }
  return line;
}

}  // namespace ti
