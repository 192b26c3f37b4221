// SPDX-License-Identifier: MIT
// The POSIX host's attributes of a replaced output: where the old file's owner and group
// cannot be given (a user without the privilege, a group that is not the user's), the
// new file stays the user's own, and its permissions lose the set-user-ID and
// set-group-ID bits: a program of someone else's rights must not become one of this
// user's. As root the test runs as the unprivileged user "nobody", in a child process.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/posix_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;

constexpr uid_t kNobody = 65534;

// The mode the new file ends with, or -1; run as a user who cannot give files away.
int mode_given(const std::string& directory, const HostFileInfo& of) {
  PosixHost host;
  Host::Handle dir = host.open_directory(directory);
  if (dir < 0) return -1;
  HostFileInfo opened;
  Host::Handle h = host.open_in(dir, ".OUT.0123456789abcdef", HostOpen::create_hidden, &opened);
  if (h < 0) return -1;
  host.take_attributes(h, of);
  struct stat st {};
  if (::fstat(h, &st) != 0 || st.st_uid != ::geteuid()) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

TEST(PosixAttributesTest, DropTheSetIdBitsOfAnOwnerThatCannotBeGiven) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  HostFileInfo of;
  of.permissions = 06755;
  of.owner = 0;  // root: given by nobody but root
  of.group = 0;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                             ::setuid(kNobody) != 0))
      ::_exit(100);
    int mode = mode_given(dir.path(), of);
    ::_exit(mode == 0755 ? 0 : mode == 04755 ? 1 : mode == 02755 ? 2 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: set-user-ID kept, 2: set-group-ID kept, "
                                       "3: another mode or owner, 100: no user nobody";
}

}  // namespace
}  // namespace ti
