// SPDX-License-Identifier: MIT
#pragma once
// The output directory of an image, held open for as long as files are written into it.
//
// It is opened once, right after it was created (or found to exist), without following a
// link, and every output file inside it is then looked up and created relative to that
// handle. A link planted under the directory's name, or the directory swapped for a link
// while the batch runs, therefore cannot send a file anywhere else. A name that is a link
// or a plain file is no directory: files opened in it fail as in a missing directory.
//
// A directory that existed is written into only when it is this user's, and not one that
// others may write to inside a sticky directory (such as /tmp): one that another user made
// or could fill is no place for this user's files. It counts as a directory that could
// not be opened (EACCES), so its first file fails with "Path/File access error".
//
// A directory that this run created is known to hold nothing but what the run wrote into
// it, so its new names need no look-up at all; in a directory that existed, each output
// file costs one look-up, and a name that is not there exactly is searched for without
// regard to case in the directory's listing, read once.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/bytes.h"
#include "host/host.h"
#include "files/dos_name.h"

namespace ti {

class HeldDirectory {
 public:
  // Opens the directory at path (name: the name it was made under).
  // created: this run has just made it, so it is empty.
  HeldDirectory(Host& host, DosName name, std::string path, bool created);
  ~HeldDirectory();
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // Whether name is that of a file directly inside this directory.
  bool holds(const DosName& name) const { return name.directly_inside(name_); }

  const std::string& path() const { return path_; }
  // 0 when the directory is open, else the errno of its open (ENOTDIR for a link or a file).
  int open_error() const { return handle_ < 0 ? -handle_ : 0; }
  Host::Handle handle() const { return handle_; }

  // Whether name is known not to exist here: the directory is one this run created, and
  // the run has not created name in it.
  bool known_absent(const Bytes& name) const {
    return created_ && made_.find(name) == made_.end();
  }
  // The name as it exists here: the exact one when it exists (existing receives what it
  // is), else one that differs only in case, else name itself. Returns whether it exists.
  bool find(Bytes& name, HostFileInfo& existing);
  // Records a file this run created here.
  void made(const Bytes& name);

 private:
  bool may_write_into();

  Host& host_;
  DosName name_;
  std::string path_;
  Host::Handle handle_;
  bool created_;
  std::unordered_set<Bytes> made_;
  // Upper-cased -> actual name, for the names with small letters; read on first need.
  bool listed_ = false;
  std::unordered_map<Bytes, Bytes> folded_;
};

}  // namespace ti
