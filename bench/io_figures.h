// SPDX-License-Identifier: MIT
#pragma once
// Figures of the tools' I/O that do not depend on the machine's noise: the bytes read
// from and written to files, and the system calls made, counted by tracing a whole run
// with strace (-f: the process and any child). Standard input, output and error are left
// out of the byte counts: console lines are not file I/O.
#include <optional>
#include <string>
#include <vector>

namespace ti::bench {

struct IoCount {
  double bytes_read = 0;     // by read and pread on files
  double bytes_written = 0;  // by write and pwrite on files
  double bytes_copied = 0;   // by copy_file_range, file to file inside the kernel
  // The images' and the outputs' own share, whichever way the bytes went (read or
  // copied from an image; written or copied to an output file; read back from one).
  double image_bytes_read = 0;
  double output_bytes_written = 0;
  double output_bytes_read = 0;
  double reads = 0;          // read and pread calls, on any descriptor
  double writes = 0;         // write and pwrite calls, on any descriptor
  double opens = 0;          // open, openat
  double lookups = 0;        // the stat family, on names and on open files
  double failed_lookups = 0;
  double directory_reads = 0;  // getdents
  double calls = 0;          // every system call
};

// Whether strace can trace here (installed, and allowed to trace a child).
bool can_trace();

// Traces argv run in directory; nullopt when the run could not be traced.
std::optional<IoCount> trace_io(const std::vector<std::string>& argv, const std::string& directory,
                                const std::string& trace_file);

// What one unit costs on average: (whole - base) / units.
IoCount per_unit(const IoCount& whole, const IoCount& base, double units);

// One row of the I/O table.
struct IoRow {
  std::string what;
  std::string unit;        // "run", "image", "output file"
  double input_bytes = 0;  // the size of what is read (0: not shown)
  double output_bytes = 0; // the size of what is written
  IoCount count;
  long peak_rss_kib = 0;   // of the same run untraced; 0: not shown
  // Whether every byte of the images is to be read at most once and every output byte
  // written once (the benchmark's disks); false: the figures are shown without a goal.
  bool once_goal = true;
};

std::string format_io_table(const std::vector<IoRow>& rows);

}  // namespace ti::bench
