// SPDX-License-Identifier: MIT
#pragma once
// The command interpreter of our own, for hosts without a DOS-style one (COMSPEC unset).
//
// It understands exactly the one command the tools give it, "DIR /B " + pattern + " > " +
// file, the pattern in double quotes when it holds a blank: it lists, in the pattern's directory, the entries (directories too, hidden dot
// entries not) whose names match the pattern without regard to case, sorted by name, one
// a line, CR LF ended, without directory. Names are listed as the DOS-style file layer
// sees them, in capitals (the letters a-z only), so that what the tools print is the
// name they really read and make. Host names that differ only in case are one such name:
// it is listed once, for the host name that the file layer opens under it (the one
// already in capitals, else the smallest). A name that would not read back as itself
// from the listing (a comma, CR, LF, leading or trailing blanks or tabs) is written in
// double quotes; one that cannot be written either way, or that the tools could not open
// as itself (a leading quote, "\", a Ctrl-Z, or any byte that the name check refuses,
// such as "+ , ; =": one odd name must not end a whole batch), is left out. Every host
// name left out is named on the error stream, one line each, and counted. The listing file is created anew and must
// not exist (the front end removes an old one first): it is never written through, so a
// link or a file planted under that name is not followed.
#include <functional>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "host/host.h"
#include "host/host_errors.h"

namespace ti {

class DirectoryCache;

struct BuiltinDirResult {
  int error = 0;  // errno of the failure to write the listing, 0 when it was written
  HostOperation operation = HostOperation::write;  // the operation that failed
  // The listing file as written, by its identity, and a handle that reads it (opened
  // while it was still open for writing): what the front end reads back.
  std::optional<HostFileInfo> written;
  Host::Handle reading = -1;
  int left_out = 0;  // host names left out of the listing
  // The listing itself, where the file could not be created in a directory that takes
  // no new file (read-only, or this user's rights) and the caller lets it be held.
  std::optional<Bytes> held;
};

// Says one line on the error stream (the front end puts the program's name in front).
using SayLine = std::function<void(BytesView line)>;

// Runs command (also when nothing matched). Its messages go to the error stream through
// say, as a separate interpreter's would (nowhere without say). directories, when given,
// is the file layer's: the pattern's directory is found through it and its listing
// remembered there, so that opening the images listed reads no directory again.
// may_hold: a listing file that the directory cannot take is no failure: the listing
// is held in memory instead (held).
BuiltinDirResult run_builtin_dir(Host& host, BytesView command, const SayLine& say = {},
                                 DirectoryCache* directories = nullptr, bool may_hold = false);

// A host name as the messages show it: printable ASCII as it is, every other byte as
// \xNN, in double quotes.
Bytes shown_name(BytesView name);

// The listing line for name (CR LF ended); false when the name cannot be written so
// that it reads back as itself.
bool listing_line(BytesView name, Bytes& line);

}  // namespace ti
