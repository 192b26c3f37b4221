// SPDX-License-Identifier: MIT
#include "tests/fuzz/fuzz_scratch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "batch/console.h"
#include "files/files.h"
#include "base/run_time_error.h"
#include "base/steps.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/scratch_dir.h"

namespace fs = std::filesystem;

namespace ti::fuzzing {
namespace {

// Aborting, rather than returning a status, makes libFuzzer treat the failed check as a crash and
// keep the input.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace

// The result is a negative errno, so a caller sees a program that was not found and goes through
// its failed-start path.
int QuietHost::run_program(const std::string&, const std::vector<std::string>&) {
  return -ENOENT;
}

// Each call returns the same object, so a reference from an earlier call sees its files vanish.
// The fields are reset one by one: state that a run can change and that is not reset here would
// leak into the next input, and a crash would no longer depend on its input alone.
MemoryFuzzHost& fresh_host(std::uint64_t file_size_limit) {
  static MemoryFuzzHost host;
  host.clear_files();
  host.locked = false;
  host.locks = 0;
  host.keys_waited = 0;
  host.programs_run.clear();
  host.file_size_limit = file_size_limit;
  return host;
}

void enter_scratch_directory() {
  // Made on the first call; removed when the process ends normally (what a crash leaves,
  // scripts/fuzz.sh removes with its temporary directory).
  static const testing::ScratchDir scratch;
  // Declared after scratch because statics are destroyed in reverse order: this object goes before
  // the directory it was given.
  static const testing::CurrentDirectory inside(scratch.path());
}

void put_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  testing::write_file(name, std::string(reinterpret_cast<const char*>(data), size));
}

void run_per_image(const ToolSettings& tool, const ImageName& image,
                   const CommandLine& command_line) {
  QuietHost host;
  run_per_image(tool, image, host, command_line);
}

void run_per_image(const ToolSettings& tool, const ImageName& image, Host& host,
                   const CommandLine& command_line) {
  Console console(host);
  Files files(host);
  FailureHandler handler;
  // The handler exists either way, since the session needs one; only installing it depends on the
  // tool.
  if (tool.failure_handler) handler.install();
  RunRecord record;
  Session session{host, console, files, handler, command_line, record, "test"};
  try {
    tool.per_image(session, image);
    // Kept inside the try, so that a run-time error raised by this close also ends in the quiet
    // close below.
    files.close_all(/*report_failures=*/true);
  } catch (const RunTimeError&) {
    files.close_all(/*report_failures=*/false);
  }
}

void check_and_clear(std::initializer_list<const char*> allowed) {
  std::set<std::string> names(allowed.begin(), allowed.end());
  std::vector<fs::path> entries;  // removed after the listing, not while it runs
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    entries.push_back(entry.path());
    std::string name = entry.path().filename().string();
    if (!names.count(name)) fail("unexpected entry " + name);
    // Tested before is_directory, which follows links: a link to a directory would otherwise be
    // walked as a directory.
    if (entry.is_symlink()) fail("link " + name);
    if (entry.is_directory()) {
      for (const auto& inner : fs::directory_iterator(entry.path(), ec))
        if (!inner.is_regular_file() || inner.is_symlink())
          fail("not a plain file: " + inner.path().string());
    }
  }
  if (ec) fail("cannot list the scratch directory");
  for (const auto& path : entries) fs::remove_all(path, ec);
}

void check_memory(testing::MemoryHost& host, std::initializer_list<const char*> allowed) {
  std::set<std::string> names(allowed.begin(), allowed.end());
  for (const std::string& name : host.names("")) {
    if (!names.count(name)) fail("unexpected entry " + name);
    if (!host.is_directory(name)) continue;
    // With OUT allowed, a file OUT/F passes and a directory OUT/D aborts.
    for (const std::string& inner : host.names(name))
      if (host.is_directory(name + "/" + inner)) fail("not a plain file: " + name + "/" + inner);
  }
  // Callers must close their channels before this check, or a normal run would abort here.
  if (host.open_handles() != 0) fail("a handle left open");
}

}  // namespace ti::fuzzing
