// SPDX-License-Identifier: MIT
// The error stream's lines in the front end: their form, the line after a failure
// report made from the failure's context, and progress lines that reach a file or pipe
// as each is completed, one write a line.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "batch/console.h"
#include "batch/diagnostics.h"
#include "files/files.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/memory_host.h"

namespace ti {
namespace {

using testing::FaultHost;

// Counts the writes to standard output.
class CountingHost : public FaultHost {
 public:
  int writes = 0;
  int write_output(const char* data, std::size_t n) override {
    ++writes;
    return FaultHost::write_output(data, n);
  }
};

TEST(ProgressLines, ReachAFileOrPipeAsEachIsCompletedWithOneWriteALine) {
  CountingHost host;  // standard output is not a terminal
  Console console(host);
  console.print_text("Copying  A.V9:LOAD");
  EXPECT_EQ(host.output, "") << "half a line waits for its end";
  console.print_line(" > A\\LOAD");
  EXPECT_EQ(host.output, "Copying  A.V9:LOAD > A\\LOAD\r\n");
  EXPECT_EQ(host.writes, 1);
  console.print_line("Copying  A.V9:RUN > A\\RUN");
  EXPECT_EQ(host.output, "Copying  A.V9:LOAD > A\\LOAD\r\nCopying  A.V9:RUN > A\\RUN\r\n");
  EXPECT_EQ(host.writes, 2);
}

TEST(ErrorLines, ComeAfterStandardOutputInTheFormProgramWhatCause) {
  FaultHost host;
  Console console(host);
  console.print_text("Copying  A.V9:LOAD");
  console.diagnose("unspool", "A.V9: is read-only\x1B[2J");
  console.error_line("usage: unspool [option]... [--] filename[.v9]...");
  EXPECT_EQ(host.output, "Copying  A.V9:LOAD") << "standard output goes out first";
  // A line feed alone ends each line; a byte a terminal would take as a command is
  // escaped, terminal or not.
  EXPECT_EQ(host.errors,
            "unspool: A.V9: is read-only\\x1B[2J\nusage: unspool [option]... [--] "
            "filename[.v9]...\n");
}

struct ExplanationCase {
  const char* name;
  int number;
  ErrorContext context;
  std::string line;
};

// The host's words for an errno are what error_text gives; the cases take them from
// the same host, so that they hold on every platform.
std::string host_words(int errno_value) { return FaultHost().error_text(errno_value); }

const ExplanationCase kExplanations[] = {
    {"HostCause", err::path_file_access, {.object = "GAMES\\LOAD", .host_error = EACCES},
     "GAMES\\LOAD: " + host_words(EACCES)},
    {"OwnCauseAndHint", err::path_file_access,
     {.object = "GAMES\\LOAD", .cause = "is read-only", .hint = "make it writable or remove it"},
     "GAMES\\LOAD: is read-only; make it writable or remove it"},
    {"OwnCauseWithTheHostsWords", err::file_not_found,
     {.object = "~~~~~~~~.~~~", .host_error = ENOENT,
      .cause = "the command interpreter wrote no listing"},
     "~~~~~~~~.~~~: the command interpreter wrote no listing (" + host_words(ENOENT) + ")"},
    {"DataOfAnImage", err::bad_record_number, {.object = "DISK.V9"},
     "DISK.V9: a sector number lies out of range: the image is damaged"},
    {"TheMessageWhenNothingElseIsKnown", err::disk_full, {.object = "DISK.V9"},
     "DISK.V9: Disk full"},
    {"NoObjectNoLine", err::out_of_memory, {}, ""},
};

class Explanation : public ::testing::TestWithParam<ExplanationCase> {};

TEST_P(Explanation, NamesTheObjectAndTheCause) {
  const ExplanationCase& c = GetParam();
  FaultHost host;
  RunTimeError error(c.number, c.context);
  EXPECT_EQ(failure_explanation(error, host), c.line);
}

INSTANTIATE_TEST_SUITE_P(Failures, Explanation, ::testing::ValuesIn(kExplanations),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The layers fill in what they know, the innermost first; what is set stays.
TEST(ErrorContext, KeepsWhatTheInnerLayerSet) {
  ErrorContext context{.host_error = EIO};
  context.add({.object = "DISK.V9", .host_error = ENOSPC, .hint = "free some room"});
  EXPECT_EQ(context.object, "DISK.V9");
  EXPECT_EQ(context.host_error, EIO);
  EXPECT_EQ(context.hint, "free some room");
}

TEST(WrongKindHint, NamesTheToolTheImageNeeds) {
  EXPECT_EQ(wrong_kind_hint("A.DSK", ImageKind::track_image),
            "A.DSK: is a PC99 track image: convert it with retrack");
  EXPECT_EQ(wrong_kind_hint("A.V9", ImageKind::sector_image),
            "A.V9: is a V9T9 sector image already: unpack it with unspool");
}

// The hint's guess at a track image: an ID mark, and a data mark at most 64 bytes behind
// it (an ID field, its check bytes and a gap) before a volume information block.
struct KindGuessCase {
  const char* name;
  std::size_t id_to_data;  // the data mark's distance from the ID mark
  bool track_image;
};

void PrintTo(const KindGuessCase& c, std::ostream* os) { *os << c.name; }

const KindGuessCase kKindGuesses[] = {
    {"DataMarkRightBehindTheIdField", 7, true},
    {"DataMarkAtTheFarthestPlace", 64, true},
    {"DataMarkOneByteTooFar", 65, false},
};

class KindGuess : public ::testing::TestWithParam<KindGuessCase> {};

TEST_P(KindGuess, TakesATrackImageByItsMarks) {
  const KindGuessCase& c = GetParam();
  std::string block(256, '\0');
  block.replace(13, 3, "DSK");
  testing::MemoryHost host;
  host.put_file("IMG.V9", std::string(16, '\xFF') + "\xFE" + std::string(c.id_to_data - 1, '\x4E') +
                              "\xFB" + block);
  Files files(host);
  files.open(kImageChannel, "IMG.V9", OpenMode::image);
  ImageKind kind = ImageKind::sector_image;
  EXPECT_EQ(recognise_image(files, kImageChannel, kind), c.track_image);
  EXPECT_EQ(kind, c.track_image ? ImageKind::track_image : ImageKind::sector_image);
}

INSTANTIATE_TEST_SUITE_P(Images, KindGuess, ::testing::ValuesIn(kKindGuesses),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
