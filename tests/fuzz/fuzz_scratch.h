// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets share: the in-memory host that most of them run over, and for
// the one that runs on the real file system a scratch directory that becomes the current
// directory once per process and a quiet host (no console, no child process); a run of a
// per-image procedure over either, and the checks that a run left nothing behind but
// the names it may write.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "batch/batch.h"
#include "host/posix_host.h"
#include "tests/fixtures/memory_host.h"

namespace ti::fuzzing {

// The real POSIX host, with the console swallowed and the command interpreter never
// started: a fuzz input must not be able to run anything.
class QuietHost : public PosixHost {
 public:
  int run_program(const std::string&, const std::vector<std::string>&) override;
  int write_output(const char*, std::size_t) override { return 0; }
  void write_error(const char*, std::size_t) override {}
  bool input_is_terminal() override { return false; }
  bool output_is_terminal() override { return false; }
  void wait_for_key() override {}
};

// The in-memory host of the fuzz targets: console swallowed, no COMSPEC (the built-in
// interpreter), no program can be started. One host serves every input of a process
// (fresh_host empties it), so that an input costs no host built and torn down.
class MemoryFuzzHost : public testing::MemoryHost {
 public:
  MemoryFuzzHost() { keep_console = false; }
  // Names in a single-byte code page for a UTF-16 listing: the first 256 characters as
  // their own byte, nothing else.
  bool name_bytes_from_utf16(std::u16string_view text, std::string& bytes) override {
    bytes.clear();
    for (char16_t unit : text) {
      if (unit >= 0x100) return false;
      bytes += static_cast<char>(unit);
    }
    return true;
  }
};

// The process's in-memory host, its files cleared and every handle closed: for the
// input, as a new host. file_size_limit: the largest file the run may write (0: none).
MemoryFuzzHost& fresh_host(std::uint64_t file_size_limit = 0);

// Creates a temporary directory and makes it the current directory (first call only);
// the directory goes when the process ends.
void enter_scratch_directory();

// Writes bytes to a file of the current directory.
void put_file(const std::string& name, const std::uint8_t* data, std::size_t size);

// Runs the tool's per-image procedure on image over a quiet host, with the tool's own
// failure handler installed or none, as the batch runs it: a run-time error is a normal
// outcome, after which the channels close without a report. command_line holds the tool's
// own options for the run.
void run_per_image(const ToolSettings& tool, const ImageName& image,
                   const CommandLine& command_line = {});
void run_per_image(const ToolSettings& tool, const ImageName& image, Host& host,
                   const CommandLine& command_line = {});

// Aborts when the current directory holds any entry whose name is not in allowed, or
// when a directory among them holds anything but plain files (nothing written below or
// beside the one output directory); then removes everything in the current directory.
void check_and_clear(std::initializer_list<const char*> allowed);

// The same for the in-memory host, which is then dropped whole: its root holds nothing
// but allowed, a directory among them only files, and no handle is left open.
void check_memory(testing::MemoryHost& host, std::initializer_list<const char*> allowed);

}  // namespace ti::fuzzing
