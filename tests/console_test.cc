// Console output: print_line and print_text, the 80-column rule, and what differs
// between a terminal and output redirected to a file or pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::FaultHost;

// Runs each row of a table through a Console on a FaultHost and compares the bytes the host
// gathered with the bytes the row expects. A row is a terminal flag and a list of prints, built
// with short helpers. The flag goes into the host before the console exists, and the bytes are
// compared once the console has been flushed and destroyed. Expected strings spell out each CR LF,
// since where a line ends is what is being tested.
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
  // The whole output, byte for byte, with the line ends the console puts in by itself.
  std::string output;
};

// A text joins a started line if the column plus its length is at most 80: 40 + 40 stays on the
// line, 40 + 41 = 81 starts a new one. The wrap case stands at column 9 + 91 = 100, which an
// 80-column screen shows as column 20, and still gets a line end.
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

// GoogleTest finds this by its name and argument type; without it a failing row would be shown as
// raw bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.what; }

class ConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleTest, PrintsUnderTheColumnRule) {
  const ConsoleCase& c = GetParam();
  FaultHost host;
  host.output_terminal = c.terminal;
  {
    // The inner scope destroys the console before the comparison, so anything written on
    // destruction counts as output too.
    Console console(host);
    for (const Print& p : c.prints) {
      if (p.line)
        console.print_line(p.text);
      else
        console.print_text(p.text);
    }
    console.flush();
  }
  // The hex dumps make CR, LF and control bytes visible, which a plain message would hide.
  EXPECT_EQ(host.output, c.output) << c.what << "\n"
                                   << testing::hex_dump(host.output) << "expected\n"
                                   << testing::hex_dump(c.output);
}

INSTANTIATE_TEST_SUITE_P(Prints, ConsoleTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace ti
