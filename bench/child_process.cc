// SPDX-License-Identifier: MIT
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "bench/interruption.h"
#include "tests/fixtures/current_directory.h"

extern char** environ;

namespace ti::bench {
namespace {

// The environment of the benchmark without COMSPEC: the tools then list with their
// built-in interpreter, as they normally do on this host.
std::vector<char*> environment_without_comspec() {
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "COMSPEC=", 8) != 0) env.push_back(*e);
  env.push_back(nullptr);
  return env;
}

}  // namespace

ChildCost run_child(const std::vector<std::string>& argv, const std::string& directory,
                    const ChildOptions& options) {
  // The launcher starts the program and measures it (see measured_launch.cc); its report
  // comes back through a pipe on its descriptor 3.
  std::vector<std::string> store{MEASURED_LAUNCH_BIN};
  if (options.time_limit_seconds > 0)
    store.push_back("--time-limit=" + std::to_string(options.time_limit_seconds));
  store.insert(store.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (std::string& a : store) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> env = environment_without_comspec();

  int report[2];
  // pipe and then close-on-exec, not pipe2: macOS has no pipe2, and the benchmark
  // starts no other process meanwhile.
  if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
  for (int fd : report) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, options.output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);

  pid_t pid = 0;
  int rc = 0;
  {
    // The benchmark is single threaded: the child inherits the working directory
    // without a spawn extension.
    ti::testing::CurrentDirectory here(directory);
    rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (rc != 0) {
    ::close(report[0]);
    throw std::runtime_error(std::string("cannot start the launcher: ") + std::strerror(rc));
  }

  std::string text;
  char buffer[128];
  for (;;) {
    ssize_t got = ::read(report[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  stop_if_interrupted();

  ChildCost cost;
  long long nanoseconds = 0;
  int timed_out = 0;
  if (std::sscanf(text.c_str(), "%d %ld %lld %d", &cost.exit_status, &cost.peak_rss_kib, &nanoseconds,
                  &timed_out) != 4)
    throw std::runtime_error("no report from the launcher for " + argv[0]);
  cost.timed_out = timed_out != 0;
  if (cost.exit_status == 127) throw std::runtime_error("cannot start " + argv[0]);
  cost.seconds = static_cast<double>(nanoseconds) / 1e9;
  return cost;
}

}  // namespace ti::bench
