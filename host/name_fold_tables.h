// SPDX-License-Identifier: MIT
#pragma once
// The data of name_fold.cc, generated (name_fold_tables.cc): case mappings and canonical
// decompositions of the Latin, Greek and Cyrillic letters, sorted by code point.
#include <cstddef>
#include <cstdint>

namespace ti::name_fold {

// first, first + stride, ... up to last map to themselves + delta.
struct CaseRun {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

// A code point that stands for up to three (the rest 0).
struct Expansion {
  std::uint32_t from;
  std::uint32_t to[3];
};

extern const CaseRun kUpperCase[];
extern const std::size_t kUpperCaseRuns;
extern const CaseRun kCaseFold[];
extern const std::size_t kCaseFoldRuns;
extern const Expansion kLongCaseFold[];
extern const std::size_t kLongCaseFolds;
extern const Expansion kDecomposition[];
extern const std::size_t kDecompositions;

}  // namespace ti::name_fold
