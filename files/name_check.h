// SPDX-License-Identifier: MIT
#pragma once
// The tools' file names and how they reach the host.
//
// A name is a byte string in the DOS style the tools were made for: "\" separates the
// components (so does "/", the host's own separator), and a leading drive prefix such as
// "C:" means the current drive, which a host without drives (POSIX) simply drops; a host
// with real drives (Windows) keeps it. Before a file is
// opened its name is checked and its letters a-z are turned into capitals, once, into a
// DosName (dos_name.h). The host keeps long names, so no component is cut to 8 + 3
// characters.
#include "base/bytes.h"

namespace ti {

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// Drops a leading drive prefix ("A:" .. "Z:", either case).
BytesView without_drive(BytesView name);

// Raises 64 "Bad file name" when the name holds a byte below 0x20, a wildcard ("*", "?")
// or one of '"' '+' ',' ':' ';' '<' '=' '>' '[' ']' '|' (a drive prefix is dropped
// first). With allow_wildcards the two wildcards pass.
void check_name(BytesView name, bool allow_wildcards = false);

}  // namespace ti
