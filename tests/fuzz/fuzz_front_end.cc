// SPDX-License-Identifier: MIT
// The batch front end over fuzzed command lines and fuzzed host names: the arguments
// (options, patterns, blanks, any bytes), the built-in interpreter listing a
// directory of files with those names, and the reading back of the listing, over the
// in-memory host. The per-image procedure only records what it is handed.
//
// Input: the arguments, one a line, then a NUL byte, then the host names, one a line.
// Findings: a crash or sanitizer report, an exit status other than 0-4 or 64 (an unknown
// option), a listing file left after a run without a failure report, anything written
// beside the listing file, a handle left open, the listing lock kept after the run, and
// an image handed on that the directory does not hold (for patterns without a directory
// part, whose listing is of the directory itself).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "batch/argument.h"
#include "batch/batch.h"
#include "batch/listing_command.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

using namespace ti;

constexpr std::size_t kMostNames = 64;
constexpr std::size_t kLongestName = 200;

std::vector<ImageName> g_handed_on;

Outcome record(Session&, const ImageName& image) {
  g_handed_on.push_back(image);
  return Outcome::next;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool creatable(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kLongestName &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name != std::string(kListingFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No COMSPEC: the built-in interpreter, never a program.
  fuzzing::MemoryFuzzHost& host = fuzzing::fresh_host();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::vector<std::string> args = lines(input.substr(0, split));
  if (split == std::string::npos) split = input.size();

  std::set<std::string> created;
  for (const std::string& name : lines(input.substr(std::min(split + 1, input.size())))) {
    if (created.size() >= kMostNames || !creatable(name)) continue;
    if (created.insert(name).second) host.put_file(name, "");
  }

  ToolSettings tool{.banner = "FUZZ v1", .usage = "Usage:  FUZZ x", .default_extension = ".V9",
                    .module_name = "FUZZ    ", .failure_handler = size % 2 == 1,
                    .per_image = &record, .program_name = "fuzz", .version = "0",
                    .description = {}, .options = {}};
  g_handed_on.clear();
  int status = run_batch(tool, host, args);
  if (status == kExitUsage) {
    // An unknown option: the run ends before anything is listed.
    if (!g_handed_on.empty()) fail("an image handed on after an unknown option");
  } else if (status < 0 || status > kExitDamage) {
    fail("exit status " + std::to_string(status));
  }

  if (host.locked) fail("listing lock kept after the run");
  bool listing_left = host.exists(std::string(kListingFile));
  if (listing_left && status != kExitFailure) fail("listing file left after a normal end");

  // Patterns of the scratch directory itself: every image handed on is one of its files,
  // under the name in capitals.
  bool only_here = true;
  for (const Bytes& text : argument_texts(args))
    if (!split_argument(text, tool.default_extension).directory.empty()) only_here = false;
  if (only_here) {
    std::set<Bytes> bases;
    std::set<Bytes> names;
    for (const std::string& name : created) {
      names.insert(upper_ascii(name));
      bases.insert(base_name(upper_ascii(name)));
    }
    for (const ImageName& image : g_handed_on) {
      if (!bases.count(image.base)) fail("handed on a base name the directory lacks");
      if (image.extension.find_first_of("*?") == Bytes::npos &&
          image.path != image.base + image.extension)
        fail("image path");
      if (!names.count(image.base + image.extension) &&
          image.extension.find_first_of("*?") != Bytes::npos)
        fail("wildcard extension kept");
    }
  }

  // Nothing but the created files and the listing file.
  for (const std::string& name : host.names(""))
    if (!created.count(name) && name != std::string(kListingFile)) fail("unexpected entry " + name);
  if (host.open_handles() != 0) fail("a handle left open");
  return 0;
}
