// SPDX-License-Identifier: MIT
// The interpreter that COMSPEC names, end to end with the built programs: what it
// inherits from the tool (SIGPIPE and SIGXFSZ at their default actions again, though the
// tools ignore them for themselves; no descriptor of the working directory's listing lock), and the
// characters that such an interpreter would act on, refused before it is started.
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): shell scripts stand
// in for the interpreter and read what they inherited from /proc.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::testing {
namespace {

enum class Tool { unspool, retrack };

std::string binary(Tool tool) { return tool == Tool::unspool ? unspool_binary() : retrack_binary(); }

// Records the shell's own signal dispositions (those it was started with: a shell cannot
// take back an ignored signal) and the target of every descriptor it holds, then writes
// an empty listing.
const std::string kRecordingInterpreter =
    "#!/bin/sh\n"
    "grep '^SigIgn:' /proc/$$/status > signals.txt\n"
    "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > descriptors.txt\n"
    ": > '" + kListing + "'\n";

std::uint64_t ignored_signals(const std::string& status_line) {
  std::istringstream in(status_line);
  std::string label, mask;
  in >> label >> mask;
  return mask.empty() ? ~0ull : std::stoull(mask, nullptr, 16);
}

TEST(InterpreterInherits, SigpipeAndSigxfszAtTheirDefaultsAndNoLockDescriptor) {
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    SCOPED_TRACE(tool == Tool::unspool ? "unspool" : "retrack");
    ScratchDir scratch, bin;
    write_script(bin / "interpreter", kRecordingInterpreter);
    ProgramResult result = run_program({.program = binary(tool), .args = {"x"},
                                        .directory = scratch.path(),
                                        .environment = {{"COMSPEC", bin / "interpreter"}}});
    EXPECT_EQ(result.exit_status, 3) << result.output;  // nothing matched

    const std::string signals = read_file(scratch / "signals.txt");
    ASSERT_NE(signals, "") << "the interpreter did not run";
    // Bit n - 1 of the mask stands for signal n.
    const std::uint64_t ignored = ignored_signals(signals);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE ignored: " << signals;
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ ignored: " << signals;

    const std::string descriptors = read_file(scratch / "descriptors.txt");
    ASSERT_NE(descriptors, "");
    std::istringstream lines(descriptors);
    for (std::string target; std::getline(lines, target);)
      EXPECT_NE(target, scratch.path()) << "a descriptor of the working directory: the lock";
  }
}

// A stand-in that would record that it ran.
const std::string kStandIn = "#!/bin/sh\ntouch ran.txt\n: > '" + kListing + "'\n";

struct SpecialCase {
  std::string name;
  Tool tool;
  std::string argument;
  bool comspec;
};

std::ostream& operator<<(std::ostream& out, const SpecialCase& c) { return out << c.name; }

std::vector<SpecialCase> special_cases() {
  const std::pair<char, const char*> specials[] = {
      {'&', "Ampersand"}, {'^', "Caret"},       {'%', "Percent"},
      {'!', "Exclamation"}, {'(', "OpeningParenthesis"}, {')', "ClosingParenthesis"},
  };
  std::vector<SpecialCase> all;
  for (const auto& [c, name] : specials) {
    all.push_back({std::string("Unspool") + name, Tool::unspool, std::string("a") + c + "b", true});
    all.push_back({std::string("Retrack") + name + "InTheExtension", Tool::retrack,
                   std::string("a.d") + c, true});
    // The built-in interpreter acts on none of them: the name is listed like any other.
    all.push_back({std::string("BuiltIn") + name, Tool::unspool, std::string("a") + c + "b", false});
  }
  return all;
}

class InterpreterSpecials : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(InterpreterSpecials, NeverReachAnInterpreterOfComspec) {
  const SpecialCase& c = GetParam();
  ScratchDir scratch, bin;
  write_script(bin / "interpreter", kStandIn);
  ProgramRun run{.program = binary(c.tool), .args = {c.argument}, .directory = scratch.path()};
  if (c.comspec) run.environment["COMSPEC"] = bin / "interpreter";
  ProgramResult result = run_program(run);

  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  if (c.comspec) {
    const std::string report =
        c.tool == Tool::unspool ? "\r\nBad file name in line 0 of module UNSPOOL  at address ####:####\r\n"
                                : "\r\nBad file name in module RETRACK  at address ####:####\r\n";
    EXPECT_EQ(masked_address(result.output), start + report);
    EXPECT_EQ(result.exit_status, 1);
  } else {
    EXPECT_EQ(result.output, start);
    std::string pattern;
    for (char ch : c.argument) pattern += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    EXPECT_EQ(result.errors, "unspool: " + pattern + ".V9: nothing matched in the current directory\n");
    EXPECT_EQ(result.exit_status, 3);
  }
  EXPECT_FALSE(exists(scratch / "ran.txt")) << "the interpreter was started";
  EXPECT_FALSE(exists(scratch / kListing));
}

INSTANTIATE_TEST_SUITE_P(Characters, InterpreterSpecials, ::testing::ValuesIn(special_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace ti::testing
