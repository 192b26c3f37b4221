// SPDX-License-Identifier: MIT
#include "files/temporary_name.h"

#include <random>

namespace ti {

std::string temporary_name(const std::string& name, std::uint64_t unpredictable) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "." + name + ".";
  for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(unpredictable >> shift) & 0xF];
  return text;
}

std::uint64_t unpredictable_number() {
  // The system's own source (getrandom, /dev/urandom, or the Windows run time's rand_s),
  // asked anew for every name: two of its 32-bit draws.
  static std::random_device source;
  return (std::uint64_t{source()} << 32) | source();
}

}  // namespace ti
