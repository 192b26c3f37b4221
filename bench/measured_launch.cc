// A tiny launcher for the benchmark: starts a program, waits for it, and reports on
// file descriptor 3 its exit status, its peak resident memory and its wall time.
//
//   measured_launch PROGRAM ARGS...   ->  "STATUS PEAK_RSS_KIB NANOSECONDS\n" on fd 3
//
// The peak memory that the kernel reports for a child includes what the process held
// before it started the program, since the child begins as a copy of its parent. Started
// from the benchmark driver, whose memory holds generated images, that copy would hide the
// tool's own figure; this launcher is linked statically and allocates nothing, so the
// copy it hands on is a few pages.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kReportFd = 3;

long long nanoseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fcntl(kReportFd, F_SETFD, FD_CLOEXEC);  // the program itself does not see the report pipe
  long long start = nanoseconds_now();
  pid_t pid = fork();
  if (pid < 0) return 3;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 4;
  }
  long long elapsed = nanoseconds_now() - start;
  int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char report[96];
  int n = std::snprintf(report, sizeof report, "%d %ld %lld\n", exit_status, usage.ru_maxrss, elapsed);
  if (n > 0 && write(kReportFd, report, static_cast<std::size_t>(n)) != n) return 5;
  return 0;
}
