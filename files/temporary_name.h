// SPDX-License-Identifier: MIT
#pragma once
// The names an output is written under before it takes the place of its own name.
//
// Each begins with a dot, which hides it on POSIX and which no name of the DOS-style
// file layer begins with, so that neither the tools' listing nor any pattern lists it,
// and it holds a part that nobody can guess beforehand: another user of a shared
// directory cannot plant the names a run will try, and the names of runs that meet in
// one directory do not clash. (Windows hides the file by its attribute as well.)
#include <cstdint>
#include <string>

namespace ti {

// The temporary name for an output named name, with unpredictable as its unguessable
// part: "." + name + "." + 16 hexadecimal digits.
std::string temporary_name(const std::string& name, std::uint64_t unpredictable);

// A number that no one can foretell, from the host's source of randomness.
std::uint64_t unpredictable_number();

}  // namespace ti
