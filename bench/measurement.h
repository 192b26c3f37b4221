// SPDX-License-Identifier: MIT
#pragma once
// Figures of the benchmark table: medians of repeated runs of a tool and of its
// reference, their ratio, and whether the goal for it is met.
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace ti::bench {

// The runs of one command.
struct Series {
  std::vector<double> seconds;
  long peak_rss_kib = 0;  // the largest of the runs
  void add(const ChildCost& cost);
  double median() const;
};

struct Row {
  std::string what;
  std::string images;
  double tool_seconds = 0;
  double reference_seconds = 0;
  double ratio = 0;
  double goal_ratio = 0;
  long tool_rss_kib = 0;       // 0: no memory figure for this row
  long reference_rss_kib = 0;
  // The floor program of the same job (floor_*.cc), where the row has one: its time, the
  // tool's time against it and the goal for that (0: none), and the floor against cp.
  double floor_seconds = 0;
  double floor_ratio = 0;
  double floor_goal_ratio = 0;
  double floor_vs_reference = 0;
};

// Peak memory the tools are to stay under, whatever the batch.
inline constexpr long kRssGoalKib = 4 * 1024;

Row compare(const std::string& what, const std::string& images, const Series& tool,
            const Series& reference, double goal_ratio);
// The row with the floor program's figures added: floor_goal_ratio 0 for none.
Row with_floor(Row row, const Series& floor, double floor_goal_ratio);
// The ratio of two batch times of the same tool (no reference of its own).
Row scaling(const std::string& what, const std::string& images, const Series& large,
            const Series& small, double goal_ratio);

// Whether the row meets its goals, time and memory.
bool goal_met(const Row& row);

// A number with a fixed count of decimals and a unit after it, as the tables show it.
std::string fixed(double value, int decimals, const char* unit);

// The table as Markdown, with a line per row and the goals in their own columns.
std::string format_table(const std::vector<Row>& rows);

}  // namespace ti::bench
