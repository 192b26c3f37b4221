// SPDX-License-Identifier: MIT
#pragma once
// Finding names on a case-sensitive host without regard to case.
//
// The tools upper-case every name they open, as a DOS-style system does, yet the files
// they are pointed at usually have lower-case or mixed names. A component is therefore
// looked up twice: first exactly (one stat), then, when that name does not exist, among
// the directory's entries compared without regard to a-z/A-Z. A directory is read once
// and remembered, so a batch of thousands of images costs one listing, not one per image;
// the few most recent directories are kept, so memory stays small.
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "host/host.h"
#include "files/dos_name.h"

namespace ti {

// The names of a directory that hold small letters, by their form in capitals (one
// already in capitals is found by the exact look-up). Of names alike in capitals the
// smallest is kept: the one the file layer opens under that name.
std::unordered_map<Bytes, Bytes> folded_names(const std::vector<std::string>& names);

// What the exact look-up of a path's last component gave, when the path holds that
// component as it was looked up: the caller need not look the file up again.
struct PathLookUp {
  bool made = false;
  int result = 0;  // 0 or -errno, as Host::stat
  HostFileInfo info;
};

class DirectoryCache {
 public:
  explicit DirectoryCache(Host& host) : host_(host) {}

  // The name under which component (in capitals, as the tools look names up) exists in
  // directory ("" is the current directory): the exact name when it exists, else an
  // entry that differs only in case (the smallest, when there are several), else
  // component itself.
  Bytes find(const std::string& directory, const Bytes& component);

  // The host path of a name, each component found by find ("." and ".." taken as they
  // are); a trailing empty component keeps the path a directory's ("NAME/"). The
  // current directory is ".". last, when given, receives the last look-up. The
  // directories on the way are found once for a run: every image of a batch shares its
  // argument's directory part, which is then not looked up again for each image.
  std::string host_path(const DosName& name, PathLookUp* last = nullptr);

  // Remembers the names of directory (as host_path gives it: "." or a trailing "/" as
  // well), read by someone else, so that it need not be read again.
  void remember(const std::string& directory, const std::vector<std::string>& names);

  // Keeps remembered listings up to date with what the tools themselves create and delete.
  void added(const std::string& directory, const Bytes& name);
  void removed(const std::string& directory, const Bytes& name);

 private:
  struct Listing {
    std::string directory;
    std::unordered_map<Bytes, Bytes> by_folded_name;  // upper-cased -> actual name
  };
  Bytes find(const std::string& directory, const Bytes& component, PathLookUp* exact);
  Listing* listing(const std::string& directory, bool load);

  // A directory on the way of a path, as it was found: component (in capitals) in
  // directory is the host's found. Forgotten when the tools themselves create or delete
  // a name of those letters in that directory, which could change what is found.
  struct FoundDirectory {
    std::string directory;
    Bytes component;
    Bytes found;
  };
  const Bytes& found_directory(const std::string& directory, const Bytes& component);
  void forget_found(const std::string& directory, const Bytes& name);
  // A few paths at once (the argument's directory part, the output directory's parent).
  static constexpr std::size_t kFoundKept = 16;
  std::list<FoundDirectory> found_;  // most recently used first

  // One image of a batch touches every directory on the path of the argument's directory
  // part, the current directory and a new output directory: fewer kept than that would
  // read the image directory and the current directory again for every image, which
  // grows with the square of the batch. The small output directories drop out first.
  static constexpr std::size_t kKept = 16;
  Host& host_;
  std::list<Listing> listings_;  // most recently used first
};

// Joins a directory path and a component with "/"; "" is the current directory.
std::string join_path(const std::string& directory, const Bytes& component);

}  // namespace ti
