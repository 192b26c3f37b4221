// SPDX-License-Identifier: MIT
#pragma once
// The options of the host, as a Unix user types them: -h/--help, -V/--version, and "--"
// that ends the options so that a pattern may begin with "-". Every other argument is a
// pattern.
#include <string>
#include <vector>

namespace ti {

enum class Request { patterns, help, version };

struct CommandLine {
  Request request = Request::patterns;  // the first option given decides
  std::vector<std::string> patterns;    // in the order given
};

CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace ti
