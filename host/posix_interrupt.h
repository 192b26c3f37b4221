// SPDX-License-Identifier: MIT
#pragma once
// The POSIX host's clean-up when a signal ends the run (SIGINT, SIGTERM, SIGHUP): the
// files in the slots (the output under its temporary name, the listing file) are removed
// from inside the handler, which then ends the process by the same signal, so that the
// shell sees the status the signal asks for.
#include <signal.h>

#include <string>

#include "host/host.h"

namespace ti {

// Installs the handlers, once; a signal that the run was started with ignored (nohup)
// stays ignored.
void install_interrupt_handlers();
// Fills (name not empty) or empties the slot. directory is an open directory, or
// Host::kWorkingDirectory for a path from the working directory.
void set_interrupt_slot(InterruptSlot slot, int directory, const std::string& name);

// The ending signals held back while it lives: what happens meanwhile (a file created
// and put in its slot) is, for a signal, one instant.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace ti
