// SPDX-License-Identifier: MIT
#include "batch/command_line.h"

#include <string_view>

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

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == kEndOfOptions) {
      options = false;
      continue;
    }
    bool taken = false;
    if (options) {
      for (const Option& option : kOptions) {
        if (arg != option.text) continue;
        if (line.request == Request::patterns) line.request = option.request;
        taken = true;
      }
    }
    if (!taken) line.patterns.push_back(arg);
  }
  return line;
}

}  // namespace ti
