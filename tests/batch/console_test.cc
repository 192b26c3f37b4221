// SPDX-License-Identifier: MIT
// Console output: print_line and print_text, the 80-column rule, and what differs
// between a terminal and output redirected to a file or pipe.
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): the terminal
// cases run the program on a pseudo-terminal (forkpty).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#if defined(__APPLE__)
#include <util.h>  // forkpty
#else
#include <pty.h>
#endif
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/console.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti {
namespace {

using testing::FaultHost;
using testing::pattern_data;
using testing::ProgramResult;
using testing::run_program;
using testing::ScratchDir;
using testing::SectorImageBuilder;
using testing::unspool_binary;
using testing::write_file;

struct Print {
  bool line;  // print_line, else print_text
  std::string text;
};

Print line(std::string text) { return {true, std::move(text)}; }
Print text(std::string text) { return {false, std::move(text)}; }
std::string run(char c, std::size_t n) { return std::string(n, c); }

struct ConsoleCase {
  const char* what;
  bool terminal;
  std::vector<Print> prints;
  std::string output;
};

const ConsoleCase kCases[] = {
    {"an empty line", false, {line("")}, "\r\n"},
    {"text then line make one line", false, {text("AB"), line("CD")}, "ABCD\r\n"},
    {"text then empty line", false, {text("AB"), line("")}, "AB\r\n"},
    {"texts that fill exactly 80 columns", false, {text(run('a', 40)), line(run('b', 40))},
     run('a', 40) + run('b', 40) + "\r\n"},
    {"one character too many starts a new line", false, {text(run('a', 40)), line(run('b', 41))},
     run('a', 40) + "\r\n" + run('b', 41) + "\r\n"},
    {"nothing more fits after 80 columns", false, {text(run('a', 80)), line("b")},
     run('a', 80) + "\r\nb\r\n"},
    {"an empty text fits after 80 columns", false, {text(run('a', 80)), line("")},
     run('a', 80) + "\r\n"},
    {"a long text at column 0 gets no line end before it", false,
     {line("x"), text(run('a', 300))}, "x\r\n" + run('a', 300)},
    {"the column goes on counting past 80 when redirected", false,
     {text(run('a', 100)), text("b")}, run('a', 100) + "\r\nb"},
    {"a text of 256 or more never joins a started line", false, {text("a"), line(run('b', 256))},
     "a\r\n" + run('b', 256) + "\r\n"},
    {"a text of 79 fits after one column", false, {text("a"), line(run('b', 79))},
     "a" + run('b', 79) + "\r\n"},
    {"redirected: CR and LF inside a text become line ends", false, {line("A\rB\nC")},
     "A\r\nB\r\nC\r\n"},
    {"redirected: CR LF inside a text becomes two line ends", false, {text("A\r\nB")},
     "A\r\n\r\nB"},
    {"redirected: other bytes pass unchanged", false, {line("A\x01\x1B[2J\x7F\x9B\xE9")},
     "A\x01\x1B[2J\x7F\x9B\xE9\r\n"},
    {"terminal: the same 80-column rule", true, {text(run('a', 40)), line(run('b', 41))},
     run('a', 40) + "\r\n" + run('b', 41) + "\r\n"},
    {"terminal: a long text at column 0 is written whole", true, {text(run('a', 300))},
     run('a', 300)},
    {"terminal: the wrapped screen line does not make room", true,
     {text("Copying  " + run('a', 91)), line(" > X\\Y")},
     "Copying  " + run('a', 91) + "\r\n > X\\Y\r\n"},
    {"terminal: nothing more fits after 80 columns", true, {text(run('a', 80)), text("b")},
     run('a', 80) + "\r\nb"},
    {"terminal: a text of 256 or more never joins a started line", true,
     {text("a"), line(run('b', 256))}, "a\r\n" + run('b', 256) + "\r\n"},
    {"terminal: CR and LF inside a text are written as they are", true, {line("A\rB\nC")},
     "A\rB\nC\r\n"},
    {"terminal: control bytes are shown as question marks", true,
     {line("A\x01\x07\x1B[2J\x7F\x9B" "B")}, "A???[2J??B\r\n"},
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.what; }

class ConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleTest, PrintsUnderTheColumnRule) {
  const ConsoleCase& c = GetParam();
  FaultHost host;
  host.output_terminal = c.terminal;
  {
    Console console(host);
    for (const Print& p : c.prints) {
      if (p.line)
        console.print_line(p.text);
      else
        console.print_text(p.text);
    }
    console.flush();
  }
  EXPECT_EQ(host.output, c.output) << c.what << "\n"
                                   << testing::hex_dump(host.output) << "expected\n"
                                   << testing::hex_dump(c.output);
}

INSTANTIATE_TEST_SUITE_P(Prints, ConsoleTest, ::testing::ValuesIn(kCases));

// What a terminal is shown of a text, against what a file or pipe gets (every byte). Each
// text is short enough to be a TI file name (at most 8 bytes, so that the host file name
// is the same bytes) and holds no character that the host file name replaces.
struct TerminalText {
  const char* what;
  std::string bytes;
  std::string shown;
};

const TerminalText kTerminalTexts[] = {
    {"plain ASCII", "GAMES", "GAMES"},
    {"a euro sign, whose UTF-8 has the continuation bytes 82 AC", "GRA\xE2\x82\xAC",
     "GRA\xE2\x82\xAC"},
    {"continuation bytes 80 to 9F in valid UTF-8", "\xC3\x89T\xC4\x9F\xE2\x80\x9C",
     "\xC3\x89T\xC4\x9F\xE2\x80\x9C"},
    {"a four-byte character", "A\xF0\x9F\x98\x80", "A\xF0\x9F\x98\x80"},
    {"the first character after the C1 controls", "A\xC2\xA0" "B", "A\xC2\xA0" "B"},
    {"the C1 controls U+0080 and U+009F, one ? each", "A\xC2\x80\xC2\x9F" "B", "A??B"},
    {"CSI, the C1 control U+009B", "\xC2\x9B" "2J", "?2J"},
    {"a lone byte 9B", "A\x9B" "2J", "A?2J"},
    {"C0 controls", "A\x01\x07\x1B" "c", "A???c"},
    {"DEL", "A\x7F" "B", "A?B"},
    {"an overlong slash", "A\xC0\xAF" "B", "A??B"},
    {"an overlong three-byte form", "\xE0\x80\xAF", "???"},
    {"a three-byte sequence cut short", "A\xE2\x82" "B", "A??B"},
    {"a sequence cut short at the end", "AB\xE2\x82", "AB??"},
    {"a lead byte without continuation", "\xC3" "AB", "?AB"},
    {"a surrogate", "A\xED\xA0\x80", "A???"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
    {"bytes that never start UTF-8", "\xF8\xFF\xFE", "???"},
};

void PrintTo(const TerminalText& t, std::ostream* os) { *os << t.what; }

class TerminalTextTest : public ::testing::TestWithParam<TerminalText> {};

// Through the console: on a terminal the text as shown, redirected every byte. The
// column counts the bytes either way: the line is full after 80 bytes.
TEST_P(TerminalTextTest, ConsoleShowsWhatATerminalMayShow) {
  const TerminalText& t = GetParam();
  for (bool terminal : {true, false}) {
    FaultHost host;
    host.output_terminal = terminal;
    {
      Console console(host);
      console.print_text(t.bytes);
      EXPECT_EQ(console.column(), t.bytes.size());
      console.print_text(std::string(80 - t.bytes.size(), '='));
      console.print_text("-");
    }
    std::string expected =
        (terminal ? t.shown : t.bytes) + std::string(80 - t.bytes.size(), '=') + "\r\n-";
    EXPECT_EQ(host.output, expected) << (terminal ? "terminal" : "redirected") << "\n"
                                     << testing::hex_dump(host.output) << "expected\n"
                                     << testing::hex_dump(expected);
  }
}

// A terminal in a single-byte code page (a Windows console in its ANSI page) shows the
// bytes from 0x80 on as characters of that page: only C0 controls and DEL are replaced.
TEST(CodePageTerminal, ShowsEveryByteButTheControls) {
  const struct {
    std::string bytes;
    std::string shown;
  } kTexts[] = {
      {"GRA\xE9", "GRA\xE9"},                  // an e acute in Windows-1252
      {"A\x9B" "2J", "A\x9B" "2J"},             // a character of the page, not CSI
      {"\x80\x9F\xFF", "\x80\x9F\xFF"},
      {"A\x01\x1B" "c\x7F", "A??c?"},
  };
  for (const auto& t : kTexts) {
    FaultHost host;
    host.output_terminal = true;
    host.terminal_utf8 = false;
    {
      Console console(host);
      console.print_line(t.bytes);
    }
    EXPECT_EQ(host.output, t.shown + "\r\n") << testing::hex_dump(t.bytes);
  }
}

// The error stream's escapes follow the encoding the host says the stream is read in:
// in UTF-8 a lone 0xE9 is no character and is escaped, in a single-byte code page it is
// the page's e acute; a C1 control is escaped in both.
TEST(ErrorStreamEncoding, IsTheHostsOwn) {
  struct CodePageErrors : FaultHost {
    bool error_stream_is_utf8() override { return false; }
    bool high_byte_is_text(unsigned char byte) override { return byte >= 0xA0; }
  };
  FaultHost utf8_host;
  CodePageErrors code_page_host;
  for (Host* host : {static_cast<Host*>(&utf8_host), static_cast<Host*>(&code_page_host)}) {
    Console console(*host);
    console.diagnose("unspool", "CAF\xE9.V9: A\x9B" "2J");
  }
  EXPECT_EQ(utf8_host.errors, "unspool: CAF\\xE9.V9: A\\x9B2J\n");
  EXPECT_EQ(code_page_host.errors, "unspool: CAF\xE9.V9: A\\x9B2J\n");
}

// The program's output, with standard output on a pseudo-terminal (standard input from
// /dev/null, so that no key prompt waits) and the terminal's own output translation off,
// so that the bytes read are the bytes written. Returns what the terminal received.
std::string run_on_terminal(const std::string& program, const std::string& argument,
                            const std::string& directory) {
  termios mode{};
  cfmakeraw(&mode);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &mode, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(126);
    ::unsetenv("COMSPEC");
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Read until the terminal has no writer left (EIO), which comes once the program ends;
  // the bound on the rounds only keeps a broken program from hanging the suite.
  std::string output;
  for (int round = 0; round < 600; ++round) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) == 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  ::kill(pid, SIGKILL);  // gone already, unless it hung
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

// The built program prints the names of a disk's file on a terminal as shown and into a
// pipe byte for byte: the TI file name and the host file name made from it.
TEST_P(TerminalTextTest, ProgramShowsWhatATerminalMayShow) {
  const TerminalText& t = GetParam();
  ScratchDir scratch;
  SectorImageBuilder disk;
  disk.add_file({.name = t.bytes}, pattern_data(300));
  write_file(scratch / "X.V9", disk.build());
  auto progress = [](const std::string& name) {
    return "\r\nUNSPOOL v1.00\r\n\r\nCopying  X.V9:" + name + " > X\\" + name + "\r\n";
  };

  std::string on_terminal = run_on_terminal(unspool_binary(), "x", scratch.path());
  EXPECT_EQ(on_terminal.substr(0, progress(t.shown).size()), progress(t.shown))
      << testing::hex_dump(on_terminal) << "expected\n" << testing::hex_dump(progress(t.shown));

  std::filesystem::remove_all(scratch / "X");
  ProgramResult piped = run_program({unspool_binary(), {"x"}, scratch.path(), {}});
  EXPECT_EQ(piped.output.substr(0, progress(t.bytes).size()), progress(t.bytes))
      << testing::hex_dump(piped.output) << "expected\n" << testing::hex_dump(progress(t.bytes));
}

INSTANTIATE_TEST_SUITE_P(Texts, TerminalTextTest, ::testing::ValuesIn(kTerminalTexts));

}  // namespace
}  // namespace ti
