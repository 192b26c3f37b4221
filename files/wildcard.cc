// SPDX-License-Identifier: MIT
#include "files/wildcard.h"

namespace ti {
namespace {

// Iterative match with one remembered star: linear in practice, never exponential.
bool match(BytesView pattern, BytesView name) {
  std::size_t p = 0, n = 0;
  // star is the pattern index of the latest "*", npos while there is none; star_n is where in name
  // the text after that star is being tried.
  std::size_t star = BytesView::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || to_upper_ascii(pattern[p]) == to_upper_ascii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != BytesView::npos) {
      // On a mismatch the star swallows one more character and the rest is retried: for "A*B" and
      // "AXB", star_n goes from 1 to 2, where B matches.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool wildcard_match(BytesView pattern, BytesView name) {
  if (match(pattern, name)) return true;
  bool any_extension = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  // "GAME.*" matches "GAME" here, by its part before ".*".
  return any_extension && name.find('.') == BytesView::npos &&
         match(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace ti
