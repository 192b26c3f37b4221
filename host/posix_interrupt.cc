// SPDX-License-Identifier: MIT
#include "host/posix_interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

namespace ti {
namespace {

// What the handler may touch: plain memory it reads without a lock. A slot is filled
// while the signals are held back, so that the handler sees it either empty or whole.
struct Slot {
  volatile sig_atomic_t filled = 0;
  int directory = AT_FDCWD;
  char name[4096] = {};
};

Slot g_slots[kInterruptSlots];

// How many InterruptsHeld live: only the outermost changes the signal mask (two calls
// of the host each), the ones inside it find the signals held back already. The handler
// never runs while it is above zero, so it needs no more than plain memory.
int g_held = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal_number) {
  for (Slot& slot : g_slots)
    if (slot.filled) ::unlinkat(slot.directory, slot.name, 0);
  // The default action, taken again: the process ends by this very signal once the
  // handler returns and the signal (held back meanwhile) is delivered.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void install_interrupt_handlers() {
  for (int s : kEndingSignals) {
    struct sigaction before {};
    if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_mask = ending_signals();  // one clean-up at a time
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
}

InterruptsHeld::InterruptsHeld() {
  if (g_held++ > 0) return;
  sigset_t hold = ending_signals();
  ::sigprocmask(SIG_BLOCK, &hold, &before_);
}

InterruptsHeld::~InterruptsHeld() {
  if (--g_held > 0) return;
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void set_interrupt_slot(InterruptSlot which, int directory, const std::string& name) {
  Slot& slot = g_slots[static_cast<int>(which)];
  // Emptied with one store, which the handler sees done or not: nothing to hold back.
  if (name.empty() || name.size() >= sizeof slot.name) {
    slot.filled = 0;
    return;
  }
  InterruptsHeld held;
  slot.filled = 0;
  std::memcpy(slot.name, name.c_str(), name.size() + 1);
  slot.directory = directory == Host::kWorkingDirectory ? AT_FDCWD : directory;
  slot.filled = 1;
}

}  // namespace ti
