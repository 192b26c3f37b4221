// SPDX-License-Identifier: MIT
#include "bench/io_figures.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/child_process.h"
#include "bench/measurement.h"

namespace ti::bench {
namespace {

// Runs a command under strace, turns the lines of the trace into counts, and prints such counts as
// a Markdown table. trace_io hands each line to count_line, which adds to one IoCount; per_unit
// takes a base run off such a count and divides the rest, and format_io_table writes rows with the
// number format of per. can_trace makes a trial run with the same -f and -qq options.
bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Adds one line of strace's output ("PID name(args) = result ...") to count.
void count_line(const std::string& line, IoCount& count) {
  // Skips the PID column that strace puts before each call when it follows children into one file.
  std::size_t at = 0;
  while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == ' ')) ++at;
  std::size_t name_end = at;
  while (name_end < line.size() &&
         (std::islower(static_cast<unsigned char>(line[name_end])) ||
          std::isdigit(static_cast<unsigned char>(line[name_end])) || line[name_end] == '_'))
    ++name_end;
  // Lines without a call name, such as "--- SIGCHLD ...", end here and count as nothing.
  if (name_end == at || name_end >= line.size() || line[name_end] != '(') return;
  // strace pads the result into a column: "name(args)      = result".
  std::size_t equals = line.rfind(" = ");
  if (equals == std::string::npos || equals < name_end) return;
  // Walks left from the blank before "=" over the padding; only a ")" there marks a finished call,
  // so " = " inside the arguments is not taken for the result.
  std::size_t close = line.find_last_not_of(' ', equals);
  if (close == std::string::npos || line[close] != ')') return;
  const std::string name = line.substr(at, name_end - at);
  const char* args = line.c_str() + name_end + 1;
  // A first argument that is not a number, such as AT_FDCWD or a quoted path, gives -1 and so
  // never passes for a file.
  const long fd = std::isdigit(static_cast<unsigned char>(*args)) ? std::strtol(args, nullptr, 10) : -1;
  const long result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
  count.calls += 1;
  // A read that returns 0 at end of file or -1 on error still counts as a call but adds no bytes.
  const bool on_file = fd > 2 && result > 0;
  if (name == "read" || name == "pread64" || name == "readv" || name == "preadv") {
    count.reads += 1;
    if (on_file) count.bytes_read += static_cast<double>(result);
  } else if (name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev") {
    count.writes += 1;
    if (on_file) count.bytes_written += static_cast<double>(result);
  } else if (name == "open" || name == "openat") {
    count.opens += 1;
  } else if (starts_with(name, "newfstatat") || name == "statx" || name == "stat" ||
             name == "lstat" || name == "fstat") {
    count.lookups += 1;
    if (result < 0) count.failed_lookups += 1;
  } else if (starts_with(name, "getdents")) {
    count.directory_reads += 1;
  }
}

// Whole values print without decimals, others with one: 12 gives "12", 2.5 gives "2.5".
std::string per(double value) { return fixed(value, value == static_cast<long>(value) ? 0 : 1, ""); }

}  // namespace

bool can_trace() {
  ChildCost cost = run_child({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, ".");
  return cost.exit_status == 0;
}

std::optional<IoCount> trace_io(const std::vector<std::string>& argv, const std::string& directory,
                                const std::string& trace_file) {
  // With -s 0 strace leaves out the contents of buffers, so file data never reaches the parser.
  std::vector<std::string> traced = {"strace", "-f", "-qq", "-s", "0", "-o", trace_file};
  traced.insert(traced.end(), argv.begin(), argv.end());
  ChildCost cost = run_child(traced, directory);
  // strace passes on the exit status of the command it traces, so a command that fails gives no
  // figures either.
  if (cost.exit_status != 0) return std::nullopt;
  std::ifstream in(trace_file);
  if (!in) return std::nullopt;
  IoCount count;
  for (std::string line; std::getline(in, line);) count_line(line, count);
  std::remove(trace_file.c_str());
  return count;
}

// With 1010 reads in whole, 10 in base and 100 units, reads becomes 10. units must not be 0.
IoCount per_unit(const IoCount& whole, const IoCount& base, double units) {
  auto d = [&](double IoCount::*field) { return (whole.*field - base.*field) / units; };
  IoCount out;
  // A field added to IoCount must join this list too, or it stays 0 in the result.
  for (double IoCount::*field :
       {&IoCount::bytes_read, &IoCount::bytes_written, &IoCount::reads, &IoCount::writes,
        &IoCount::opens, &IoCount::lookups, &IoCount::failed_lookups, &IoCount::directory_reads,
        &IoCount::calls})
    out.*field = d(field);
  return out;
}

std::string format_io_table(const std::vector<IoRow>& rows) {
  std::string out =
      "| run | per | size read | bytes read | size written | bytes written | reads | writes | "
      "opens | look-ups (failed) | directory reads | all calls | peak RSS |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const IoRow& r : rows) {
    const IoCount& c = r.count;
    out += "| " + r.what + " | " + r.unit + " | " + (r.input_bytes > 0 ? per(r.input_bytes) : "") +
           " | " + per(c.bytes_read) + " | " + (r.output_bytes > 0 ? per(r.output_bytes) : "") +
           " | " + per(c.bytes_written) + " | " + per(c.reads) + " | " + per(c.writes) + " | " +
           per(c.opens) + " | " + per(c.lookups) + " (" + per(c.failed_lookups) + ") | " +
           per(c.directory_reads) + " | " + per(c.calls) + " | " +
           (r.peak_rss_kib > 0 ? fixed(static_cast<double>(r.peak_rss_kib) / 1024.0, 1, " MiB") : "") +
           " |\n";
  }
  return out;
}

}  // namespace ti::bench
