// SPDX-License-Identifier: MIT
#pragma once
// A name as the file layer takes it in: checked, its letters a-z in capitals, and split
// into its drive, its leading separator and its components.
//
// A name is made into a DosName once, where it enters the file layer (Files opening,
// creating or deleting a file, making a directory, the listing's directory); the
// directory cache, the held directory and the host path take the value as it is, so a
// name is never checked, upper-cased or split a second time on its way to the host.
#include <vector>

#include "base/bytes.h"

namespace ti {

class DosName {
 public:
  // The name of a file to open, create or delete: raises 52 "Bad file name or number"
  // for an empty name and 64 "Bad file name" for one the name check refuses
  // (name_check.h). keep_drive: the host has real drives, so a drive prefix is kept.
  static DosName checked(BytesView name, bool keep_drive);
  // A name taken without the check: a directory about to be made, the directory part
  // of a listing pattern. Never raises; an empty name is the current directory.
  static DosName unchecked(BytesView name, bool keep_drive);

  // "C:" (in capitals) when the host keeps drive prefixes and the name has one, else empty.
  const Bytes& drive() const { return drive_; }
  // Whether the name began with a separator (after the drive).
  bool absolute() const { return absolute_; }
  // The components in capitals, never empty strings except a trailing empty last one,
  // which a name ending in a separator has: such a name names a directory.
  const std::vector<Bytes>& components() const { return components_; }

  // Whether this name is that of a file directly inside directory: the same drive and
  // start, the directory's components and then one more, not empty.
  bool directly_inside(const DosName& directory) const;

  friend bool operator==(const DosName&, const DosName&) = default;

 private:
  DosName(BytesView name, bool keep_drive);

  Bytes drive_;
  bool absolute_ = false;
  std::vector<Bytes> components_;
};

}  // namespace ti
