// SPDX-License-Identifier: MIT
// The POSIX host's copy between two open files: copy_file_range where the kernel takes
// it, and pread and pwrite where it refuses (an old kernel, two file systems, a file
// system or a sandbox that cannot): either way the same bytes; a failure of the files
// themselves is no refusal and is reported as it is.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "host/posix_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;

// The kernel's copy answers every call with answer (an -errno, or 0: no bytes, as some
// file systems give), or copies at most limit bytes at once (answer 1).
class KernelCopyHost : public PosixHost {
 public:
  long answer = 1;
  std::size_t limit = 0;
  int kernel_calls = 0;

 protected:
  long kernel_copy(Handle from, std::uint64_t from_offset, Handle to, std::uint64_t to_offset,
                   std::size_t n) override {
    ++kernel_calls;
    if (answer <= 0) return answer;
    return PosixHost::kernel_copy(from, from_offset, to, to_offset, limit > 0 && n > limit ? limit : n);
  }
};

struct KernelCase {
  const char* name;
  long answer;
  std::size_t limit;
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

const KernelCase kCases[] = {
    {"KernelCopies", 1, 0},
    {"KernelCopiesInParts", 1, 1000},
    {"NoSuchCall", -ENOSYS, 0},
    {"TwoFileSystems", -EXDEV, 0},
    {"FileSystemCannot", -EINVAL, 0},
    {"NotSupported", -EOPNOTSUPP, 0},
    {"SandboxForbids", -EPERM, 0},
    {"HandleNotTaken", -EBADF, 0},
    {"NoBytesFromTheKernel", 0, 0},
};

std::string source_bytes() {
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
  return bytes;
}

class PosixCopy : public ::testing::TestWithParam<KernelCase> {};

// Copies from offset 1000 on, in calls of at most 70000 bytes, into the output at 10,
// until the source ends: the output then holds the source from 1000 on.
TEST_P(PosixCopy, GivesTheSameBytesWhateverTheKernelDoes) {
  const KernelCase& c = GetParam();
  const std::string source = source_bytes();
  ScratchDir dir;
  testing::write_file(dir / "image", source);
  KernelCopyHost host;
  host.answer = c.answer;
  host.limit = c.limit;
  Host::Handle in = host.open(dir / "image", HostOpen::read_only);
  Host::Handle out = host.open(dir / "output", HostOpen::create_truncate);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  ASSERT_EQ(host.write_at(out, 0, "0123456789", 10), 10);
  std::uint64_t from = 1000, to = 10;
  int calls = 0;
  for (;;) {
    long moved = host.copy_range(in, from, out, to, 70000);
    ASSERT_GE(moved, 0) << "call " << calls;
    if (moved == 0) break;
    ASSERT_LE(moved, 70000);
    from += static_cast<std::uint64_t>(moved);
    to += static_cast<std::uint64_t>(moved);
    ASSERT_LT(++calls, 1000) << "the copy does not end";
  }
  EXPECT_EQ(from, source.size());
  host.close(in);
  host.close(out);
  EXPECT_EQ(testing::read_file(dir / "output"), "0123456789" + source.substr(1000));
  // A system without the call is not asked again.
  if (c.answer == -ENOSYS) {
    EXPECT_EQ(host.kernel_calls, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PosixCopy, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A failure of the files themselves is reported, not copied around: the error comes
// back, and nothing is written.
TEST(PosixCopyFailure, ADeviceErrorIsNoRefusal) {
  ScratchDir dir;
  testing::write_file(dir / "image", source_bytes());
  KernelCopyHost host;
  host.answer = -EIO;
  Host::Handle in = host.open(dir / "image", HostOpen::read_only);
  Host::Handle out = host.open(dir / "output", HostOpen::create_truncate);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(host.copy_range(in, 0, out, 0, 4096), -EIO);
  host.close(in);
  host.close(out);
  EXPECT_EQ(testing::read_file(dir / "output"), "");
}

// Copying into a file opened for reading only fails in both ways of copying: the
// fallback's own write reports it.
TEST(PosixCopyFailure, AFileThatCannotBeWrittenFailsAlsoThroughTheBuffer) {
  ScratchDir dir;
  testing::write_file(dir / "image", source_bytes());
  testing::write_file(dir / "output", "");
  KernelCopyHost host;
  Host::Handle in = host.open(dir / "image", HostOpen::read_only);
  Host::Handle out = host.open(dir / "output", HostOpen::read_only);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(host.copy_range(in, 0, out, 0, 4096), -EBADF);
  host.close(in);
  host.close(out);
}

}  // namespace
}  // namespace ti
