// SPDX-License-Identifier: MIT
#include "host/windows_interrupt.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>

namespace ti {
namespace {

// The control handler runs on a thread of its own, while the run goes on: the slots are
// changed and read under one lock, so that it sees an entry either whole or not at all.
struct Slot {
  bool filled = false;
  wchar_t full[32768] = {};
};

Slot g_slots[kInterruptSlots];
CRITICAL_SECTION g_lock;

BOOL WINAPI delete_and_end(DWORD) {
  ::EnterCriticalSection(&g_lock);
  // A file this run holds open goes once its handle closes, at the end of the process
  // (every handle of the tools lets others delete the file).
  for (Slot& slot : g_slots)
    if (slot.filled) ::DeleteFileW(slot.full);
  ::LeaveCriticalSection(&g_lock);
  return FALSE;  // the system's own handling follows: the end of the process
}

}  // namespace

void install_interrupt_handler() {
  ::InitializeCriticalSection(&g_lock);
  ::SetConsoleCtrlHandler(delete_and_end, TRUE);
}

InterruptsHeld::InterruptsHeld() { ::EnterCriticalSection(&g_lock); }

InterruptsHeld::~InterruptsHeld() { ::LeaveCriticalSection(&g_lock); }

void set_interrupt_slot(InterruptSlot which, const std::wstring& full) {
  Slot& slot = g_slots[static_cast<int>(which)];
  InterruptsHeld held;
  slot.filled = false;
  if (!full.empty() && full.size() < sizeof slot.full / sizeof slot.full[0]) {
    std::wmemcpy(slot.full, full.c_str(), full.size() + 1);
    slot.filled = true;
  }
}

}  // namespace ti
