// SPDX-License-Identifier: MIT
#include "batch/command_line.h"

#include <cstddef>
#include <utility>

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

void unknown(CommandLine& line, std::string arg) {
  if (line.unknown.empty() && line.request == Request::patterns) line.unknown = std::move(arg);
  request(line, Request::unknown_option);
}

// Reads the options and patterns of args one argument at a time; an option that needs
// a value may take the next argument.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, std::span<const OptionSpec> tool_options)
      : args_(args), tool_options_(tool_options) {}

  CommandLine run() {
    bool options = true;
    for (next_ = 0; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      if (options && arg == kEndOfOptions) {
        options = false;
      } else if (!options || arg.size() < 2 || arg[0] != '-') {
        line_.patterns.push_back(arg);
      } else if (arg[1] == '-') {
        long_option(arg);
      } else {
        short_options(arg);
      }
    }
    return std::move(line_);
  }

 private:
  // "--name", "--name=value" or "--name value".
  void long_option(std::string_view arg) {
    for (const Option& option : kOptions) {
      if (arg != option.text) continue;
      request(line_, option.request);
      return;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    for (const OptionSpec& known : tool_options_) {
      if (name != known.long_form) continue;
      if (equals != std::string_view::npos) {
        if (known.value == OptionValue::none) break;
        line_.options.push_back({known.long_form, std::string(arg.substr(equals + 1))});
      } else if (known.value == OptionValue::required) {
        take_next_value(known, std::string(arg));
      } else {
        line_.options.push_back({known.long_form, ""});
      }
      return;
    }
    unknown(line_, std::string(arg));
  }

  // "-x", several together ("-lk"), the last or only one perhaps with its value joined
  // ("-oDIR", "-kn LOAD").
  void short_options(std::string_view arg) {
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      if (const Option* builtin = builtin_short(letter)) {
        request(line_, builtin->request);
        continue;
      }
      const OptionSpec* known = tool_short(letter);
      if (known == nullptr) {
        // Named alone, as the user typed it when it stands alone, else by its letter.
        unknown(line_, arg.size() == 2 ? std::string(arg) : std::string{'-', letter});
        return;
      }
      if (known->value != OptionValue::required) {
        line_.options.push_back({known->long_form, ""});
        continue;
      }
      if (at + 1 < arg.size()) {
        line_.options.push_back({known->long_form, std::string(arg.substr(at + 1))});
      } else {
        take_next_value(*known, std::string{'-', letter});
      }
      return;
    }
  }

  void take_next_value(const OptionSpec& known, std::string as_given) {
    if (next_ >= args_.size()) {
      if (line_.unknown.empty() && line_.request == Request::patterns)
        line_.unknown = std::move(as_given);
      request(line_, Request::missing_value);
      return;
    }
    line_.options.push_back({known.long_form, args_[next_++]});
  }

  static const Option* builtin_short(char letter) {
    for (const Option& option : kOptions)
      if (option.text.size() == 2 && option.text[1] == letter) return &option;
    return nullptr;
  }

  const OptionSpec* tool_short(char letter) const {
    for (const OptionSpec& known : tool_options_)
      if (known.short_form.size() == 2 && known.short_form[1] == letter) return &known;
    return nullptr;
  }

  const std::vector<std::string>& args_;
  std::span<const OptionSpec> tool_options_;
  std::size_t next_ = 0;
  CommandLine line_;
};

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

std::vector<std::string> CommandLine::values(std::string_view long_form) const {
  std::vector<std::string> found;
  for (const GivenOption& option : options)
    if (option.long_form == long_form) found.push_back(option.value);
  return found;
}

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const OptionSpec> tool_options) {
  return Parser(args, tool_options).run();
}

}  // namespace ti
