// SPDX-License-Identifier: MIT
// Runs that share a working directory, and a standard output that goes away: end to end
// with the built programs started as child processes at once.
//
// Eight runs of each tool start together in one directory, each on its own five of 40
// images, with the built-in interpreter and with a stand-in interpreter of COMSPEC:
// every run prints exactly what it would print alone, converts exactly its own images,
// and no listing file is left. Nothing here waits on time: the runs are simply started
// together and waited for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

extern char** environ;

namespace ti::testing {
namespace {

// A child started with its standard output and error going to files of their own (or
// standard output to a given descriptor), and the environment's COMSPEC replaced.
struct Child {
  pid_t pid = -1;
  std::string out_path, err_path;
};

Child start(const std::string& program, const std::vector<std::string>& args,
            const std::string& directory, const std::optional<std::string>& comspec,
            const std::string& log_stem, int out_fd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("COMSPEC=", 0) != 0) env.emplace_back(*e);
  if (comspec) env.push_back("COMSPEC=" + *comspec);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  Child child{-1, log_stem + ".out", log_stem + ".err"};
  child.pid = ::fork();
  if (child.pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = out_fd >= 0 ? out_fd : ::open(child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(directory.c_str()) != 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

int wait_for(const Child& child) {
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "U07", "R12": the base name of image i of a tool.
std::string image_base(char letter, int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d", letter, i);
  return text;
}

std::string sector_image(int seed) {
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD"}, pattern_data(700, static_cast<unsigned>(seed)), 2);
  return disk.build();
}

// 360 sectors: RETRACK's output is then the very sector image the track image came from.
std::string sectors_for_track_image(int seed) {
  SectorImageBuilder disk(360, 9);
  disk.add_file({.name = "DATA"}, pattern_data(3000, static_cast<unsigned>(seed)), 2);
  return disk.build();
}

// A stand-in for a DOS-style interpreter: "/C" "DIR /B PATTERN > FILE", the pattern a
// plain name here, listed when it exists.
const std::string kStandInInterpreter =
    "#!/bin/sh\n"
    "set -f\n"
    "set -- $2\n"
    "set +f\n"
    "for f in $3; do [ -e \"$f\" ] && printf '%s\\r\\n' \"$f\"; done > \"$5\"\n"
    "exit 0\n";

constexpr int kImages = 40;
constexpr int kRunsPerTool = 8;
constexpr int kImagesPerRun = kImages / kRunsPerTool;
constexpr int kRounds = 3;

class SharedDirectory : public ::testing::TestWithParam<bool> {};

TEST_P(SharedDirectory, RunsAtOnceEachProcessExactlyTheirOwnImages) {
  const bool stand_in = GetParam();
  ScratchDir scratch, logs;
  std::optional<std::string> comspec;
  if (stand_in) {
    write_script(logs / "interpreter", kStandInInterpreter);
    comspec = logs / "interpreter";
  }
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kImages; ++i) {
      write_file(scratch / (image_base('U', i) + ".V9"), sector_image(i));
      write_file(scratch / (image_base('R', i) + ".DSK"),
                 track_image_from_sectors(sectors_for_track_image(i),
                                          {Density::fm, CheckBytes::crc, {}}));
    }
    struct Run {
      Child child;
      std::string expected;
    };
    std::vector<Run> runs;
    for (int r = 0; r < kRunsPerTool; ++r) {
      for (bool retrack : {false, true}) {
        std::vector<std::string> args;
        std::string expected = retrack ? kRetrackStart : kUnspoolStart;
        for (int k = 0; k < kImagesPerRun; ++k) {
          std::string base = image_base(retrack ? 'R' : 'U', r * kImagesPerRun + k);
          args.push_back(base);
          expected += retrack ? "Converting  " + base + ".DSK > " + base + ".V9\r\n"
                              : "Copying  " + base + ".V9:LOAD > " + base + "\\LOAD\r\n";
        }
        std::string stem = logs / ((retrack ? "retrack-" : "unspool-") + std::to_string(r));
        runs.push_back({start(retrack ? retrack_binary() : unspool_binary(), args,
                              scratch.path(), comspec, stem),
                        expected});
      }
    }
    for (const Run& run : runs) {
      EXPECT_EQ(wait_for(run.child), 0) << read_file(run.child.out_path);
      EXPECT_EQ(read_file(run.child.out_path), run.expected);
      EXPECT_EQ(read_file(run.child.err_path), "");
    }
    EXPECT_FALSE(exists(scratch / kListing)) << "round " << round;
    for (int i = 0; i < kImages; ++i) {
      std::string u = scratch / image_base('U', i), r = scratch / image_base('R', i);
      std::string load = read_file(u + "/LOAD");
      // The header, then the file's three data sectors: its own data, not another's.
      ASSERT_EQ(load.size(), 128u + 3 * 256) << u;
      EXPECT_EQ(load.substr(128, 700), pattern_data(700, static_cast<unsigned>(i))) << u;
      EXPECT_EQ(list_dir(u), std::vector<std::string>{"LOAD"});
      EXPECT_EQ(read_file(r + ".V9"), sectors_for_track_image(i)) << r;
    }
    for (const std::string& name : list_dir(scratch.path()))
      std::filesystem::remove_all(scratch / name);
  }
}

INSTANTIATE_TEST_SUITE_P(Interpreters, SharedDirectory, ::testing::Values(false, true),
                         [](const auto& param_info) {
                           return param_info.param ? std::string("StandInOfComspec")
                                                   : std::string("BuiltIn");
                         });

// A batch of a few hundred images whose standard output is closed after its first lines
// (a pipe whose reader is gone, as with `| head`): the run goes on to its normal end.
TEST(ClosedOutput, TheBatchGoesOnToItsNormalEnd) {
  constexpr int kMany = 300;
  ScratchDir scratch, logs;
  for (int i = 0; i < kMany; ++i)
    write_file(scratch / ("IMG" + std::to_string(100 + i) + ".V9"), sector_image(i));
  int pipe_fds[2];
  // Close-on-exec: the program must hold the only write end, and no read end.
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  // A small pipe: the program's output (some 11 KB) cannot all fit before the close.
  ::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  Child child = start(unspool_binary(), {"*"}, scratch.path(), std::nullopt, logs / "run",
                      pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string first;
  char buffer[64];
  while (first.find("LOAD\r\n") == std::string::npos) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "the output ended early: " << first;
    first.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  EXPECT_EQ(wait_for(child), 0) << "a write to the closed pipe must not end the run";
  EXPECT_EQ(first.rfind(kUnspoolStart + "Copying  IMG100.V9:LOAD > IMG100\\LOAD\r\n", 0), 0u)
      << first;
  for (int i = 0; i < kMany; ++i) {
    std::string base = "IMG" + std::to_string(100 + i);
    EXPECT_EQ(read_file(scratch / (base + "/LOAD")).size(), 128u + 3 * 256) << base;
  }
  EXPECT_FALSE(exists(scratch / kListing));
}

}  // namespace
}  // namespace ti::testing
