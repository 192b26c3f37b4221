// SPDX-License-Identifier: MIT
#pragma once
// The Windows host's clean-up when the console ends the run (Ctrl-C, Ctrl-Break, the
// console window closed, the user logging off): the files in the slots (the output under
// its temporary name, the listing file) are deleted by the control handler, which then
// leaves the end of the process to the system's own handling, with the status that
// Ctrl-C and Ctrl-Break have there (STATUS_CONTROL_C_EXIT).
#include <string>

#include "host/host.h"

namespace ti {

// Installs the control handler, once.
void install_interrupt_handler();
// Fills (full not empty: a full path in the long form) or empties the slot.
void set_interrupt_slot(InterruptSlot slot, const std::wstring& full);
// The control handler held back while it lives (the slots' lock, which the handler takes
// first): what happens meanwhile (a file created and put in its slot) is one instant.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace ti
