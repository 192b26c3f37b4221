// SPDX-License-Identifier: MIT
#pragma once
// Runs one program as a child process and measures what it cost: wall time from the
// spawn to its end, and its peak resident memory as the kernel counted it.
#include <string>
#include <vector>

namespace ti::bench {

struct ChildCost {
  double seconds = 0;       // whole process: start, work, exit
  long peak_rss_kib = 0;    // getrusage of the child (ru_maxrss)
  int exit_status = -1;     // -1 when it did not exit normally
  bool timed_out = false;   // killed at the time limit
};

struct ChildOptions {
  std::string output_path = "/dev/null";  // where standard output goes (created or emptied)
  unsigned time_limit_seconds = 0;        // 0: none; else killed after that long
};

// Starts argv[0] (looked up on PATH when it has no "/") in directory, with standard
// input and error on /dev/null, standard output as the options say, and COMSPEC removed
// from the environment, and waits for it.
ChildCost run_child(const std::vector<std::string>& argv, const std::string& directory,
                    const ChildOptions& options = {});

}  // namespace ti::bench
