// SPDX-License-Identifier: MIT
#pragma once
// One line of a TI BASIC or Extended BASIC program as LIST writes it: the line number, a
// blank, then the tokens as keywords, names and numbers as typed, strings quoted as the
// TI quotes them (a quote inside doubled), and the blanks that LIST puts between them
// (basic_tokens.h). No blank ends a line.
#include <optional>

#include "base/bytes.h"

namespace ti::basic {

// tokens: the line's bytes without the 0 that closes it. Nothing where they do not
// decode: a value no BASIC defines, a 0 before the end, or data that runs past it.
std::optional<Bytes> list_line(unsigned number, BytesView tokens);

}  // namespace ti::basic
