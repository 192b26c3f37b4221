#pragma once
// The command interpreter of our own, for hosts without a DOS-style one (COMSPEC unset).
//
// It understands exactly the one command the tools give it, "DIR /B " + pattern + " > " +
// file: it lists, in the pattern's directory, the entries (directories too, hidden dot
// entries not) whose names match the pattern without regard to case, sorted by name, one
// a line, CR LF ended, without directory. A name that would not read back as itself from
// the listing (a comma, CR, LF, leading or trailing blanks or tabs, a leading quote) is
// written in double quotes; one that cannot be written either way, or that the tools
// could not open as itself (it holds "\" or a Ctrl-Z), is left out. The listing file is
// removed and created anew, never written through, so a link of that name is not
// followed.
#include <string>

#include "common/bytes.h"
#include "common/host.h"

namespace ti {

// Runs command; returns 0 when it ran (even if nothing matched), else -errno of the
// failure to write the listing. Its messages go to the error stream, as a separate
// interpreter's would.
int run_builtin_dir(Host& host, BytesView command);

// The listing line for name (CR LF ended); false when the name cannot be written so
// that it reads back as itself.
bool listing_line(BytesView name, Bytes& line);

}  // namespace ti
