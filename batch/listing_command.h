// SPDX-License-Identifier: MIT
#pragma once
// Listing the images that the argument names: the command "DIR /B " + pattern + " > " +
// the listing file, run through the command interpreter. A pattern that holds a blank is
// given in double quotes (DIR /B "MY DISK.V9" > ...), since an interpreter would
// otherwise read two patterns; the 124-character limit counts the quotes.
#include <optional>

#include "batch/argument.h"
#include "batch/builtin_dir.h"
#include "base/bytes.h"
#include "host/host.h"

namespace ti {

class DirectoryCache;

inline constexpr BytesView kListingFile = "~~~~~~~~.~~~";
inline constexpr std::size_t kLongestCommand = 124;

// Where the listing goes: the listing file (in the current directory, or in the output
// directory of -o), the directory as the messages name it, and whether the built-in
// interpreter may hold the listing in memory where that directory takes no new file.
struct ListingPlace {
  Bytes file{kListingFile};
  std::string directory{};  // the host path of the directory it goes to; empty: the current
  Bytes directory_shown{"the current directory"};
  bool may_hold = false;
  Bytes hint{};  // what to do when the directory cannot take the listing file
};

Bytes listing_command(const SplitArgument& argument, const ListingPlace& place = {});

// Raises 5 when the command would be longer than 124 characters and 64 when the pattern
// is not a file name: checked before anything is removed or listed.
void check_listing_command(const SplitArgument& argument, const ListingPlace& place = {});

// The listing file that our built-in interpreter wrote, with a handle that reads it: the
// very file written, whatever has come about under its name since.
struct WrittenListing {
  Host::Handle handle;
  HostFileInfo identity;
};

// Runs the command and waits for it; returns the listing file when our built-in
// interpreter wrote it (nullopt after an interpreter of COMSPEC's, whose file is opened
// by its name and checked then), and the count of names the built-in interpreter left
// out, each said on the error stream through say. Raises 5 when it is longer than 124 characters,
// 64 when the pattern is not a file name (only "*" and "?" are allowed beyond the name
// check, so redirection and pipe characters can reach no interpreter), and 7 or 5 when
// the interpreter cannot be started. The interpreter named by COMSPEC is started
// directly, without a shell, with "/C" and the command; a pattern holding one of the
// characters such an interpreter treats specially (& ^ % ! ( )) is refused with 64
// first. Without COMSPEC our own built-in interpreter runs it, and a failure to write the
// listing (refused, disk full, ...) is the host's error.
// directories: the file layer's names found so far, shared with the built-in listing.
struct ListingResult {
  std::optional<WrittenListing> written;
  std::optional<Bytes> held;  // the built-in listing, held in memory (ListingPlace)
  int left_out = 0;  // names the built-in interpreter left out of the listing
};
ListingResult run_listing_command(Host& host, const SplitArgument& argument,
                                  const SayLine& say = {}, DirectoryCache* directories = nullptr,
                                  const ListingPlace& place = {});

}  // namespace ti
