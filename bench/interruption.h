// SPDX-License-Identifier: MIT
#pragma once
// Ctrl-C or a termination request during a benchmark: the run stops at the next check
// and still removes its scratch collection, which may hold gigabytes in memory (/dev/shm).
namespace ti::bench {

// Catches SIGINT, SIGTERM and SIGHUP from now on, remembering that one came.
void watch_for_interruption();
// Throws when one came.
void stop_if_interrupted();

}  // namespace ti::bench
