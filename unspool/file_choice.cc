// SPDX-License-Identifier: MIT
#include "unspool/file_choice.h"

#include "files/wildcard.h"

namespace ti {

FileChoice::FileChoice(const CommandLine& command_line)
    : names_(command_line.values(kNameOption)), matched_(names_.size(), false) {}

bool FileChoice::takes(BytesView ti_name) {
  if (names_.empty()) return true;
  bool taken = false;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!wildcard_match(names_[i], ti_name)) continue;
    matched_[i] = true;
    taken = true;
  }
  return taken;
}

void FileChoice::say_unmatched(Session& session, BytesView image) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (matched_[i]) continue;
    session.diagnose(Bytes(image) + ": no file matches " + names_[i]);
    session.record.note_damage();
  }
}

}  // namespace ti
