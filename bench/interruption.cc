// SPDX-License-Identifier: MIT
#include "bench/interruption.h"

#include <csignal>
#include <stdexcept>

namespace ti::bench {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void remember_interruption(int) { g_interrupted = 1; }

}  // namespace

void watch_for_interruption() {
  struct sigaction action {};
  action.sa_handler = remember_interruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait for a child returns early
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void stop_if_interrupted() {
  if (g_interrupted) throw std::runtime_error("interrupted");
}

}  // namespace ti::bench
