// SPDX-License-Identifier: MIT
// A listing is read only if this run wrote it, whole: hostile states of the working
// directory, end to end with the built programs of both tools. An old listing that
// cannot be removed (another user's in a sticky directory, a directory, a read-only
// file, in a read-only directory), a full file system, and an interpreter of COMSPEC
// whose listing file is not one it made: each ends the run with its report before any
// image is touched. Runs as another user go through setpriv, which CI, running as root,
// can always do.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/small_images.h"

namespace ti::testing {
namespace {

const std::string kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kNobody = 65534;

enum class Tool { unspool, retrack };

// The images of a directory an attacker has prepared: the victim's own MYDISK and the
// planted EVIL that an old listing names.
void put_images(const std::string& dir, Tool tool) {
  std::string ext = tool == Tool::unspool ? ".V9" : ".DSK";
  std::string bytes = tool == Tool::unspool ? one_file_sector_image(32, 8) : empty_track_image(18);
  write_file(dir + "/MYDISK" + ext, bytes);
  write_file(dir + "/EVIL" + ext, bytes);
}

void chown_tree(const std::string& dir, uid_t uid) {
  for (const std::string& path : walk_tree(dir)) {
    ASSERT_EQ(::lchown((dir + "/" + path).c_str(), uid, uid), 0) << path;
  }
  ASSERT_EQ(::chown(dir.c_str(), uid, uid), 0) << dir;
}

// A stand-in interpreter: writes the listing as the case's shell text does it.
std::string stand_in(const std::string& body) {
  return "#!/bin/sh\nout=\"" + kListing + "\"\n" + body + "\nexit 0\n";
}

struct HostileCase {
  std::string name;
  Tool tool = Tool::unspool;
  // Prepares the scratch directory, the images already in it.
  std::function<void(const std::string& dir)> prepare;
  bool as_nobody = false;           // the tool runs as uid 65534
  std::optional<std::string> comspec_script{};
  std::string report;               // the report line, address included
  int status = 1;
  bool listing_file_is_ours = false;  // the run itself leaves a listing file behind
  std::string cause{};  // what the line after the report says, when it names the owner
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

std::string report(Tool tool, const std::string& message, const std::string& address) {
  return tool == Tool::unspool
             ? message + " in line 0 of module UNSPOOL  at address " + address
             : message + " in module RETRACK  at address " + address;
}

// Another owner's listing in a sticky world-writable directory: root planted it, the
// victim cannot remove it.
void planted_in_sticky_directory(const std::string& dir) {
  write_file(dir + "/" + kListing, "EVIL.V9\r\nEVIL.DSK\r\n");
  ::chmod(dir.c_str(), 01777);
}

void listing_is_a_directory(const std::string& dir) {
  std::filesystem::create_directory(dir + "/" + kListing);
  std::filesystem::create_directory(dir + "/" + kListing + "/EVIL");
}

// The victim's own directory, read-only, with an old listing in it.
void read_only_directory(const std::string& dir) {
  write_file(dir + "/" + kListing, "EVIL.V9\r\nEVIL.DSK\r\n");
  chown_tree(dir, kNobody);
  ::chmod(dir.c_str(), 0555);
}

void read_only_old_listing(const std::string& dir) {
  write_file(dir + "/" + kListing, "EVIL.V9\r\nEVIL.DSK\r\n");
  ::chmod((dir + "/" + kListing).c_str(), 0444);
}

std::vector<HostileCase> cases() {
  std::vector<HostileCase> all;
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    std::string t = tool == Tool::unspool ? "Unspool" : "Retrack";
    std::string access = "Path/File access error";
    all.push_back({.name = t + "PlantedListingOfAnotherOwner", .tool = tool,
                   .prepare = planted_in_sticky_directory, .as_nobody = true,
                   .report = report(tool, access, "0001:0005"),
                   .cause = ": belongs to user root (Operation not permitted); ask them or an "
                            "administrator to remove it\n"});
    all.push_back({.name = t + "ListingIsADirectory", .tool = tool,
                   .prepare = listing_is_a_directory,
                   .report = report(tool, access, "0001:0005")});
    all.push_back({.name = t + "ReadOnlyDirectoryWithAnOldListing", .tool = tool,
                   .prepare = read_only_directory, .as_nobody = true,
                   .report = report(tool, access, "0001:0005")});
    all.push_back({.name = t + "ReadOnlyOldListing", .tool = tool,
                   .prepare = read_only_old_listing,
                   .report = report(tool, access, "0001:0005")});
    // From an interpreter of COMSPEC: a link in the listing's place, and a file of
    // another owner's.
    all.push_back({.name = t + "ComspecListingIsALink", .tool = tool,
                   .prepare = [](const std::string& dir) {
                     write_file(dir + "/planted", "EVIL.V9\r\nEVIL.DSK\r\n");
                   },
                   .comspec_script = stand_in("ln -s planted \"$out\""),
                   .report = report(tool, access, "0001:0006"), .listing_file_is_ours = true});
    all.push_back({.name = t + "ComspecListingOfAnotherOwner", .tool = tool,
                   .prepare = [](const std::string&) {},
                   .comspec_script = stand_in("printf 'EVIL.V9\\r\\nEVIL.DSK\\r\\n' > \"$out\"\n"
                                              "chown 65534:65534 \"$out\""),
                   .report = report(tool, access, "0001:0006"), .listing_file_is_ours = true,
                   .cause = ": belongs to user nobody; ask them or an administrator to remove it\n"});
  }
  return all;
}

class HostileListing : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileListing, EndsWithTheReportBeforeAnyImageIsTouched) {
  const HostileCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as two users (as CI does)";
  ScratchDir scratch, bin;
  ::chmod(scratch.path().c_str(), 0755);
  put_images(scratch.path(), c.tool);
  c.prepare(scratch.path());
  const std::vector<std::string> before = walk_tree(scratch.path());
  auto listing_text = [&] {
    return is_directory(scratch / kListing) ? std::string("(a directory)") : read_file(scratch / kListing);
  };
  const std::string listing_before = listing_text();

  std::string program = c.tool == Tool::unspool ? unspool_binary() : retrack_binary();
  ProgramRun run{.program = program, .args = {"mydisk"}, .directory = scratch.path()};
  if (c.as_nobody) {
    run.program = kSetpriv;
    run.args = {"--reuid=65534", "--regid=65534", "--clear-groups", program, "mydisk"};
  }
  if (c.comspec_script) {
    write_script(bin / "interpreter", *c.comspec_script);
    run.environment["COMSPEC"] = bin / "interpreter";
  }
  ProgramResult result = run_program(run);

  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  EXPECT_EQ(result.output, start + "\r\n" + c.report + "\r\n") << hex_dump(result.output);
  EXPECT_EQ(result.exit_status, c.status);
  // The line after the report names the listing file and the cause.
  const std::string named = (c.tool == Tool::unspool ? "unspool: " : "retrack: ") + kListing + ": ";
  EXPECT_EQ(result.errors.rfind(named, 0), 0u) << result.errors;
  EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
  if (!c.cause.empty()) {
    EXPECT_EQ(result.errors, named.substr(0, named.size() - 2) + c.cause);
  }
  // Nothing extracted or converted; an old listing is as it was.
  if (c.listing_file_is_ours) {
    std::filesystem::remove(scratch / kListing);
  } else {
    EXPECT_EQ(listing_text(), listing_before);
  }
  EXPECT_EQ(walk_tree(scratch.path()), before);
  ::chmod(scratch.path().c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(States, HostileListing, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// A full file system: a tiny memory file system mounted for the test, filled up but for
// the images, so that the listing cannot be written whole: "Disk full" before any image
// is touched. (Without the right to mount, the injected-fault cases show the same.)
TEST(HostileListingFullDisk, EndsWithDiskFullAndTouchesNoImage) {
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    ScratchDir scratch;
    std::string mount_point = scratch / "small";
    std::filesystem::create_directory(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a memory file system here: " << std::strerror(errno);
    put_images(mount_point, tool);
    // Fill what is left.
    {
      int fd = ::open((mount_point + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
      std::string block(4096, 'F');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      std::string byte(1, 'F');
      while (::write(fd, byte.data(), 1) > 0) {
      }
      ::close(fd);
    }
    const std::vector<std::string> before = walk_tree(mount_point);
    ProgramResult result = run_program(
        {.program = tool == Tool::unspool ? unspool_binary() : retrack_binary(),
         .args = {"*"}, .directory = mount_point});
    std::vector<std::string> after = walk_tree(mount_point);
    std::string listing = read_file(mount_point + "/" + kListing);
    ::umount2(mount_point.c_str(), MNT_DETACH);

    const std::string& start = tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
    EXPECT_EQ(result.output, start + "\r\n" + report(tool, "Disk full", "0001:0005") + "\r\n");
    EXPECT_EQ(result.exit_status, 1);
    after.erase(std::remove(after.begin(), after.end(), kListing), after.end());
    EXPECT_EQ(after, before) << "nothing but the listing file is added";
    EXPECT_EQ(listing, "") << "the listing file is left as far as it came";
  }
}

}  // namespace
}  // namespace ti::testing
