// SPDX-License-Identifier: MIT
#include "unspool/host_file_name.h"

#include <string>
#include <utility>

namespace ti {
namespace {

// Characters a DOS-style host refuses in a file name (or reads as a path, a drive, an
// extension or a wildcard), in the order they are replaced.
constexpr BytesView kReservedCharacters = "*=\\/[]:;,<>?+ .";

// The byte that stands for a reserved character: its value with the top bit set.
constexpr unsigned char kReplacementBit = 0x80;

// Names Windows keeps for its devices in every directory: a file may not be called that,
// in any case (the file layer turns a-z into capitals when it opens the file). The
// superscript digits are those of the ANSI code page (0xB9, 0xB2, 0xB3), which Windows
// also reads as the ports 1 to 3.
constexpr BytesView kDeviceNames[] = {
    "CLOCK$", "CON",  "AUX",  "NUL",  "PRN",  "LPT1", "LPT2", "LPT3", "COM1",
    "COM2",   "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM0",
    "LPT4",   "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "LPT0", "COM\xB9", "COM\xB2",
    "COM\xB3", "LPT\xB9", "LPT\xB2", "LPT\xB3", "CONIN$", "CONOUT$",
};
constexpr BytesView kDeviceSuffix = "_";

// A longer name is split into an 8-byte name and an extension.
constexpr std::size_t kSplitLength = 8;
constexpr char kExtensionDot = '.';

char replacement(char reserved) {
  return static_cast<char>(static_cast<unsigned char>(reserved) | kReplacementBit);
}

// Equal but for the case of the letters a-z.
bool same_letters(BytesView a, BytesView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Bytes host_file_name(BytesView ti_name) {
  Bytes name(ti_name);

  // Every replacement is 0xA0 or more and every reserved character below 0x80, so one
  // pass per character replaces all of its occurrences and none is met twice.
  for (char reserved : kReservedCharacters)
    for (std::size_t at = name.find(reserved); at != Bytes::npos; at = name.find(reserved, at + 1))
      name[at] = replacement(reserved);

  // The device is named by what stands before an extension (a host name has one only
  // from the split below, so here that is the whole name), in any case. The lengthened
  // name can match no entry, so at most one suffix is appended.
  for (BytesView device : kDeviceNames)
    if (same_letters(name.substr(0, name.find(kExtensionDot)), device)) {
      name += kDeviceSuffix;
      break;
    }

  if (name.size() > kSplitLength) name.insert(kSplitLength, 1, kExtensionDot);
  return name;
}

Bytes distinct_host_name(BytesView host_name, unsigned n) {
  std::size_t dot = host_name.find(kExtensionDot);
  BytesView base = host_name.substr(0, dot);
  BytesView extension = dot == BytesView::npos ? BytesView() : host_name.substr(dot);
  Bytes suffix(1, '~');
  suffix += std::to_string(n);
  std::size_t keep = suffix.size() < kSplitLength ? kSplitLength - suffix.size() : 0;
  Bytes name(base.substr(0, keep));
  name += suffix;
  name += extension;
  return name;
}

ImageHostNames::Choice ImageHostNames::choose(BytesView ti_name, BytesView host_name) {
  Choice choice;
  choice.name = Bytes(host_name);
  if (host_name.empty()) return choice;
  Bytes own = key(host_name);
  auto taken = taken_.find(own);
  if (taken == taken_.end()) {
    taken_.emplace(std::move(own), Bytes(ti_name));
    return choice;
  }
  choice.renamed = true;
  choice.taken_by = taken->second;
  for (unsigned n = 1;; ++n) {
    choice.name = upper_ascii(distinct_host_name(host_name, n));
    own = key(choice.name);
    if (!taken_.count(own)) break;
  }
  taken_.emplace(std::move(own), Bytes(ti_name));
  return choice;
}

}  // namespace ti
