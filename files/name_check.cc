// SPDX-License-Identifier: MIT
#include "files/name_check.h"

#include <cstring>
#include <utility>

#include "base/run_time_error.h"

namespace ti {
namespace {

// Characters that a file name may not hold, besides bytes below 0x20 and the wildcards.
constexpr char kForbidden[] = "\"+,:;<=>[]|";
constexpr char kWildcards[] = "*?";

// The length test comes first, so a name of one byte or none is never indexed past its end.
bool has_drive(BytesView name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

BytesView without_drive(BytesView name) { return has_drive(name) ? name.substr(2) : name; }

void check_name(BytesView name, bool allow_wildcards) {
  // Skipping the drive keeps its colon from being refused: "C:GAMES" passes, while "C:A:B" fails
  // at the second colon.
  for (char c : without_drive(name)) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be taken for control
    // characters without this cast.
    auto byte = static_cast<unsigned char>(c);
    bool bad = byte < 0x20 || (c != '\0' && std::strchr(kForbidden, c) != nullptr) ||
               (!allow_wildcards && c != '\0' && std::strchr(kWildcards, c) != nullptr);
    if (!bad) continue;
    ErrorContext context;
    // The error carries the name as given, drive prefix included.
    context.object = Bytes(name);
    if (byte < 0x20)
      context.cause = "holds a control character, which no file name may hold";
    else
      context.cause = Bytes("holds '") + c + "', which no file name may hold";
    raise_error(err::bad_file_name, std::move(context));
  }
}

}  // namespace ti
