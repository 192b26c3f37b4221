// SPDX-License-Identifier: MIT
#include "files/dos_name.h"

#include "base/run_time_error.h"
#include "files/name_check.h"

namespace ti {

// Splits a name into drive, leading separator and capitalised components; both factories share the
// private constructor, and a refused name raises before any splitting.
DosName DosName::checked(BytesView name, bool keep_drive) {
  if (name.empty()) raise_error(err::bad_file_name_or_number);
  check_name(name);
  return DosName(name, keep_drive);
}

DosName DosName::unchecked(BytesView name, bool keep_drive) { return DosName(name, keep_drive); }

// Repeated separators count as one: "/a//b/" gives absolute, A, B and an empty last component,
// while "/" gives no components.
DosName::DosName(BytesView name, bool keep_drive) {
  BytesView rest = without_drive(name);
  if (keep_drive && rest.size() != name.size()) drive_ = upper_ascii(name.substr(0, 2));
  absolute_ = !rest.empty() && is_separator(rest.front());
  Bytes part;
  for (char c : rest) {
    if (is_separator(c)) {
      if (!part.empty()) components_.push_back(std::move(part));
      // A moved-from string has an unspecified value, so it is emptied before the next component.
      part.clear();
    } else {
      part += to_upper_ascii(c);
    }
  }
  // A trailing separator leaves an empty last component: such a name names a directory.
  if (!part.empty() || (!rest.empty() && is_separator(rest.back()) && !components_.empty()))
    components_.push_back(std::move(part));
}

bool DosName::directly_inside(const DosName& directory) const {
  if (drive_ != directory.drive_ || absolute_ != directory.absolute_) return false;
  if (components_.size() != directory.components_.size() + 1) return false;
  // The size test above ensures back() exists; "OUT/" against "OUT" passes that test but names the
  // directory itself.
  if (components_.back().empty()) return false;
  for (std::size_t i = 0; i < directory.components_.size(); ++i)
    if (components_[i] != directory.components_[i]) return false;
  return true;
}

}  // namespace ti
