// SPDX-License-Identifier: MIT
#include "bench/io_figures.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "bench/child_process.h"
#include "bench/measurement.h"
#include "batch/listing_command.h"

namespace ti::bench {
namespace {

// Runs a command under strace and turns the text trace into counts of calls and bytes, which can
// then be averaged per unit and printed as a Markdown table. trace_io feeds the trace line by line
// to count_line, which shares one map of open descriptors across the lines: a successful open
// records what kind of file a descriptor stands for, later reads, writes and copies look it up,
// and a close drops it. The lines must therefore be handled in trace order. per_unit and
// format_io_table work on the finished counts alone.
bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// What a traced process has open: image, output file or anything else (the listing file,
// libraries, directories), by process and descriptor.
enum class FileKind { image, output, other };
using OpenFiles = std::map<std::pair<long, long>, FileKind>;

// Only text is folded to lower case, so suffix must be given in lower case: ".DSK" matches ".dsk",
// but a suffix of ".DSK" would match nothing.
bool ends_with_folded(const std::string& text, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
  return true;
}

// The arguments of a call split at their top-level commas (not inside quotes, [] or {}).
std::vector<std::string> split_arguments(const std::string& args) {
  // Starts with one empty piece, so out.back() is valid from the first character and an empty
  // argument list yields one empty string.
  std::vector<std::string> out(1);
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    char c = args[i];
    if (quoted) {
      // Takes a backslash and the character after it together, so an escaped quote does not end
      // the string and expose its commas.
      if (c == '\\' && i + 1 < args.size()) {
        out.back() += c;
        c = args[++i];
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      // With "3, [0], 4, NULL" this gives four pieces: "3", "[0]", "4" and "NULL". The comma
      // itself is dropped.
      out.emplace_back();
      continue;
    }
    // Drops the blanks that follow a comma. Blanks in a quoted string stay, because its opening
    // quote has already made the piece non-empty.
    if (c == ' ' && out.back().empty()) continue;
    out.back() += c;
  }
  return out;
}

// An opened file's kind, from its name and flags: a name the tools write (created,
// emptied or opened for writing) is an output, unless it is the listing file; a disk
// image read is one by its extension.
FileKind kind_of(const std::string& quoted_path, const std::string& flags) {
  // Strips the quotes that strace puts around a path; a text too short to hold a pair is taken as
  // it is.
  std::string path = quoted_path.size() >= 2 ? quoted_path.substr(1, quoted_path.size() - 2) : quoted_path;
  if (path == std::string(kListingFile)) return FileKind::other;
  // Tested before the extension, so a .dsk file opened for writing counts as an output and not as
  // an image.
  if (flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos ||
      flags.find("O_CREAT") != std::string::npos)
    return FileKind::output;
  // A directory whose name ends in an image extension is not an image.
  if (flags.find("O_DIRECTORY") == std::string::npos &&
      (ends_with_folded(path, ".dsk") || ends_with_folded(path, ".v9")))
    return FileKind::image;
  return FileKind::other;
}

// Adds one line of strace's output ("PID name(args) = result ...") to count.
void count_line(const std::string& line, IoCount& count, OpenFiles& open_files) {
  std::size_t at = 0;
  while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == ' ')) ++at;
  // The process number becomes half of the map key, since two processes can use the same
  // descriptor number for different files.
  const long pid = std::strtol(line.c_str(), nullptr, 10);
  std::size_t name_end = at;
  while (name_end < line.size() &&
         (std::islower(static_cast<unsigned char>(line[name_end])) ||
          std::isdigit(static_cast<unsigned char>(line[name_end])) || line[name_end] == '_'))
    ++name_end;
  // Lines that are not calls end here, such as "--- SIGCHLD ..." and "+++ exited with 0 +++", as a
  // call's name starts with a lower-case letter, digit or underscore.
  if (name_end == at || name_end >= line.size() || line[name_end] != '(') return;
  // strace pads the result into a column: "name(args)      = result".
  std::size_t equals = line.rfind(" = ");
  if (equals == std::string::npos || equals < name_end) return;
  // Starts on the blank before the equals sign and steps back over the padding: in "close(3)
  // = 0" it lands on the parenthesis.
  std::size_t close = line.find_last_not_of(' ', equals);
  if (close == std::string::npos || line[close] != ')') return;
  const std::string name = line.substr(at, name_end - at);
  const char* args = line.c_str() + name_end + 1;
  // The first argument counts as a descriptor only when it starts with a digit; AT_FDCWD or a
  // quoted path gives -1.
  const long fd = std::isdigit(static_cast<unsigned char>(*args)) ? std::strtol(args, nullptr, 10) : -1;
  const long result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
  auto kind = [&](long descriptor) {
    auto it = open_files.find({pid, descriptor});
    return it == open_files.end() ? FileKind::other : it->second;
  };
  count.calls += 1;
  // Leaves out the standard streams (0 to 2), failed calls (-1) and end of file (0). The calls
  // themselves are still counted below.
  const bool on_file = fd > 2 && result > 0;
  if (name == "read" || name == "pread64" || name == "readv" || name == "preadv") {
    count.reads += 1;
    if (on_file) {
      count.bytes_read += static_cast<double>(result);
      if (kind(fd) == FileKind::image) count.image_bytes_read += static_cast<double>(result);
      if (kind(fd) == FileKind::output) count.output_bytes_read += static_cast<double>(result);
    }
  } else if (name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev") {
    count.writes += 1;
    if (on_file) {
      count.bytes_written += static_cast<double>(result);
      if (kind(fd) == FileKind::output) count.output_bytes_written += static_cast<double>(result);
    }
  } else if (name == "copy_file_range" || name == "sendfile" || name == "splice") {
    count.reads += 1;
    count.writes += 1;
    // on_file knows only the first argument, but a copy has two descriptors, so the whole list
    // between the parentheses is split.
    std::vector<std::string> parts =
        split_arguments(line.substr(name_end + 1, close - name_end - 1));
    // copy_file_range(in, [offset], out, [offset], n, flags); sendfile(out, in, ...).
    long in = -1, out = -1;
    if (name == "sendfile" && parts.size() >= 2) {
      out = std::strtol(parts[0].c_str(), nullptr, 10);
      in = std::strtol(parts[1].c_str(), nullptr, 10);
    } else if (parts.size() >= 3) {
      in = std::strtol(parts[0].c_str(), nullptr, 10);
      // splice orders its first arguments like copy_file_range, so both take the source from piece
      // 0 and the target from piece 2.
      out = std::strtol(parts[2].c_str(), nullptr, 10);
    }
    if (result > 0) {
      count.bytes_copied += static_cast<double>(result);
      if (kind(in) == FileKind::image) count.image_bytes_read += static_cast<double>(result);
      if (kind(out) == FileKind::output) count.output_bytes_written += static_cast<double>(result);
    }
  } else if (name == "open" || name == "openat") {
    count.opens += 1;
    // A failed open counts as an open but returns no descriptor to remember.
    if (result >= 0) {
      std::vector<std::string> parts =
          split_arguments(line.substr(name_end + 1, close - name_end - 1));
      std::size_t path_at = name == "openat" ? 1 : 0;
      if (parts.size() > path_at + 1)
        open_files[{pid, result}] = kind_of(parts[path_at], parts[path_at + 1]);
    }
  } else if (name == "close") {
    // Descriptor numbers are reused, so an entry left behind could lend its kind to an unrelated
    // file opened later.
    open_files.erase({pid, fd});
  } else if (starts_with(name, "newfstatat") || name == "statx" || name == "stat" ||
             name == "lstat" || name == "fstat") {
    count.lookups += 1;
    if (result < 0) count.failed_lookups += 1;
  } else if (starts_with(name, "getdents")) {
    count.directory_reads += 1;
  }
}

// Whole values print without decimals and others with one: 3 gives "3", 2.5 gives "2.5".
std::string per(double value) { return fixed(value, value == static_cast<long>(value) ? 0 : 1, ""); }

}  // namespace

bool can_trace() {
  // Traces a trivial program with the -f that trace_io uses too, so a refusal to trace shows up
  // here as a non-zero status.
  ChildCost cost = run_child({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, ".");
  return cost.exit_status == 0;
}

std::optional<IoCount> trace_io(const std::vector<std::string>& argv, const std::string& directory,
                                const std::string& trace_file) {
  // "-s 0" keeps the data of reads and writes out of the trace; strace still prints file names in
  // full, which kind_of depends on. strace opens trace_file from within directory and this process
  // from its own, so the path must mean the same file in both.
  std::vector<std::string> traced = {"strace", "-f", "-qq", "-s", "0", "-o", trace_file};
  traced.insert(traced.end(), argv.begin(), argv.end());
  ChildCost cost = run_child(traced, directory);
  // strace passes on the exit status of the program it traced, so a tool that fails also gives
  // nullopt.
  if (cost.exit_status != 0) return std::nullopt;
  std::ifstream in(trace_file);
  if (!in) return std::nullopt;
  IoCount count;
  OpenFiles open_files;
  for (std::string line; std::getline(in, line);) count_line(line, count, open_files);
  std::remove(trace_file.c_str());
  return count;
}

IoCount per_unit(const IoCount& whole, const IoCount& base, double units) {
  // Subtracting base removes the fixed cost of a run: 1010 opens against 10 in the base, over 100
  // units, gives 10 each. units must not be zero.
  auto d = [&](double IoCount::*field) { return (whole.*field - base.*field) / units; };
  IoCount out;
  // A field missing from this list would stay 0 in the result, so a new field of IoCount has to be
  // added here as well.
  for (double IoCount::*field :
       {&IoCount::bytes_read, &IoCount::bytes_written, &IoCount::bytes_copied,
        &IoCount::image_bytes_read, &IoCount::output_bytes_written, &IoCount::output_bytes_read,
        &IoCount::reads, &IoCount::writes,
        &IoCount::opens, &IoCount::lookups, &IoCount::failed_lookups, &IoCount::directory_reads,
        &IoCount::calls})
    out.*field = d(field);
  return out;
}

std::string format_io_table(const std::vector<IoRow>& rows) {
  // The headings, the alignment row and the cells joined below must keep the same order and
  // number.
  std::string out =
      "| run | per | size read | bytes read | bytes copied | of the images | size written | "
      "bytes written | to the outputs | read back | reads | writes | opens | look-ups (failed) | "
      "directory reads | all calls | peak RSS | each image byte read once, each output byte "
      "written once |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
  for (const IoRow& r : rows) {
    const IoCount& c = r.count;
    std::string once;
    // The last cell stays blank when the row has no goal or either size is unknown, which also
    // keeps the divisions below from dividing by zero.
    if (r.once_goal && r.input_bytes > 0 && r.output_bytes > 0) {
      std::string missed;
      // Only an excess is a miss: 150 bytes read from 100 bytes of images gives "images read
      // 1.50x", while reading fewer still counts as "yes".
      if (c.image_bytes_read > r.input_bytes)
        missed = "images read " + fixed(c.image_bytes_read / r.input_bytes, 2, "x");
      if (c.output_bytes_written > r.output_bytes)
        missed += (missed.empty() ? "" : ", ") + std::string("outputs written ") +
                  fixed(c.output_bytes_written / r.output_bytes, 2, "x");
      once = missed.empty() ? "yes" : "no (" + missed + ")";
    }
    out += "| " + r.what + " | " + r.unit + " | " + (r.input_bytes > 0 ? per(r.input_bytes) : "") +
           " | " + per(c.bytes_read) + " | " + per(c.bytes_copied) + " | " + per(c.image_bytes_read) +
           " | " + (r.output_bytes > 0 ? per(r.output_bytes) : "") + " | " + per(c.bytes_written) +
           " | " + per(c.output_bytes_written) + " | " + per(c.output_bytes_read) + " | " +
           per(c.reads) + " | " + per(c.writes) + " | " + per(c.opens) + " | " + per(c.lookups) +
           " (" + per(c.failed_lookups) + ") | " + per(c.directory_reads) + " | " + per(c.calls) +
           " | " +
           (r.peak_rss_kib > 0 ? fixed(static_cast<double>(r.peak_rss_kib) / 1024.0, 1, " MiB") : "") +
           " | " + once + " |\n";
  }
  return out;
}

}  // namespace ti::bench
