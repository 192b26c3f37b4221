// SPDX-License-Identifier: MIT
#include "bench/measurement.h"

#include <algorithm>
#include <cstdio>

namespace ti::bench {
namespace {

// Condenses repeated timings of a tool, its reference and an optional floor program into table
// rows, and judges each row against its goals. Series collects the runs; compare or scaling builds
// a row from the medians, with_floor may then extend it, and format_table prints it with its
// verdict. A figure of 0 stands for one that is absent and mostly leaves its cell blank.
std::string mib(long kib) { return kib > 0 ? fixed(static_cast<double>(kib) / 1024.0, 1, " MiB") : ""; }

// A time ratio equal to its goal passes, but memory must stay strictly below its limit. A floor
// goal of 0 skips that test, and a memory figure of 0 passes.
std::string verdict(const Row& row) {
  std::string missed;
  if (row.ratio > row.goal_ratio) missed = "time";
  if (row.floor_goal_ratio > 0 && row.floor_ratio > row.floor_goal_ratio)
    missed += missed.empty() ? "floor" : ", floor";
  if (row.tool_rss_kib >= kRssGoalKib) missed += missed.empty() ? "memory" : ", memory";
  return missed.empty() ? "yes" : "no (" + missed + ")";
}

}  // namespace

// Relies on the exact "yes" of verdict, so the table and this answer cannot disagree.
bool goal_met(const Row& row) { return verdict(row) == "yes"; }

std::string fixed(double value, int decimals, const char* unit) {
  // A result longer than 63 characters is cut short.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s", decimals, value, unit);
  return text;
}

void Series::add(const ChildCost& cost) {
  seconds.push_back(cost.seconds);
  peak_rss_kib = std::max(peak_rss_kib, cost.peak_rss_kib);
}

double Series::median() const {
  // Sorts a copy, so the runs keep the order they were made in.
  std::vector<double> sorted(seconds);
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) return 0;
  std::size_t n = sorted.size();
  // Runs of 1, 2 and 9 seconds give 2; with an even count, 1, 2, 4 and 9 give the mean of the
  // middle two, 3.
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

Row compare(const std::string& what, const std::string& images, const Series& tool,
            const Series& reference, double goal_ratio) {
  // The values follow the order of Row's fields; the 0 holds the place of the ratio, and the floor
  // fields keep their defaults.
  Row row{what, images, tool.median(), reference.median(), 0, goal_ratio, tool.peak_rss_kib,
          reference.peak_rss_kib};
  row.ratio = row.reference_seconds > 0 ? row.tool_seconds / row.reference_seconds : 0;
  return row;
}

Row with_floor(Row row, const Series& floor, double floor_goal_ratio) {
  // Uses the tool and reference times already in the row, so the row has to come from compare or
  // scaling first.
  row.floor_seconds = floor.median();
  row.floor_goal_ratio = floor_goal_ratio;
  if (row.floor_seconds > 0) row.floor_ratio = row.tool_seconds / row.floor_seconds;
  if (row.reference_seconds > 0) row.floor_vs_reference = row.floor_seconds / row.reference_seconds;
  return row;
}

Row scaling(const std::string& what, const std::string& images, const Series& large,
            const Series& small, double goal_ratio) {
  // The large batch takes the tool's place and the small one the reference's: 2.0 s against 0.2 s
  // gives 10x. The memory figures are 0, so only time is judged.
  Row row{what, images, large.median(), small.median(), 0, goal_ratio, 0, 0};
  row.ratio = row.reference_seconds > 0 ? row.tool_seconds / row.reference_seconds : 0;
  return row;
}

std::string format_table(const std::vector<Row>& rows) {
  std::string out =
      "| measurement | images | tool | floor | reference | tool / reference | goal | "
      "tool / floor | goal | floor / reference | tool peak RSS | cp peak RSS | goal met |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
  for (const Row& row : rows) {
    // Without a floor time its cells stay empty but are still written, which keeps the columns
    // aligned.
    const bool floor = row.floor_seconds > 0;
    out += "| " + row.what + " | " + row.images + " | " + fixed(row.tool_seconds, 3, " s") +
           " | " + (floor ? fixed(row.floor_seconds, 3, " s") : "") + " | " +
           fixed(row.reference_seconds, 3, " s") + " | " + fixed(row.ratio, 2, "x") + " | " +
           "<= " + fixed(row.goal_ratio, 2, "x") + " | " +
           (floor ? fixed(row.floor_ratio, 2, "x") : "") + " | " +
           (row.floor_goal_ratio > 0 ? "<= " + fixed(row.floor_goal_ratio, 2, "x") : "") + " | " +
           (floor ? fixed(row.floor_vs_reference, 2, "x") : "") + " | " + mib(row.tool_rss_kib) +
           " | " + mib(row.reference_rss_kib) + " | " + verdict(row) + " |\n";
  }
  return out;
}

}  // namespace ti::bench
