// SPDX-License-Identifier: MIT
// A tiny launcher for the benchmark: starts a program, waits for it, and reports on
// file descriptor 3 its exit status, its peak resident memory and its wall time.
//
//   measured_launch [--time-limit=SECONDS] PROGRAM ARGS...
//       ->  "STATUS PEAK_RSS_KIB NANOSECONDS TIMED_OUT\n" on fd 3
//
// With a time limit the program is killed when it runs longer (TIMED_OUT 1, STATUS -1):
// a hostile input that makes a tool loop must not hang the benchmark.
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

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReportFd = 3;
constexpr char kTimeLimitOption[] = "--time-limit=";

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t timed_out = 0;

void on_time_limit(int) {
  timed_out = 1;
  if (child_pid > 0) kill(static_cast<pid_t>(child_pid), SIGKILL);
}

long long nanoseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  unsigned limit_seconds = 0;
  if (argc > 1 && std::strncmp(argv[1], kTimeLimitOption, sizeof kTimeLimitOption - 1) == 0) {
    limit_seconds = static_cast<unsigned>(std::strtoul(argv[1] + sizeof kTimeLimitOption - 1, nullptr, 10));
    first = 2;
  }
  if (argc <= first) return 2;
  fcntl(kReportFd, F_SETFD, FD_CLOEXEC);  // the program itself does not see the report pipe
  long long start = nanoseconds_now();
  pid_t pid = fork();
  if (pid < 0) return 3;
  if (pid == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  if (limit_seconds > 0) {
    child_pid = pid;
    struct sigaction action {};
    action.sa_handler = on_time_limit;
    sigaction(SIGALRM, &action, nullptr);
    alarm(limit_seconds);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 4;
  }
  long long elapsed = nanoseconds_now() - start;
  alarm(0);
  int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#if defined(__APPLE__)
  long peak_kib = usage.ru_maxrss / 1024;  // macOS counts bytes, Linux KiB
#else
  long peak_kib = usage.ru_maxrss;
#endif
  char report[96];
  int n = std::snprintf(report, sizeof report, "%d %ld %lld %d\n", exit_status, peak_kib,
                        elapsed, timed_out ? 1 : 0);
  if (n > 0 && write(kReportFd, report, static_cast<std::size_t>(n)) != n) return 5;
  return 0;
}
