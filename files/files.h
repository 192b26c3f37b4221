// SPDX-License-Identifier: MIT
#pragma once
// The DOS-style file layer over the host: named channels 1, 2 and 3, the name check,
// case-insensitive lookup of names on a case-sensitive host, and the map of host
// failures onto the error table.
//
// Channel 3 is the listing file (the front end's); 1 is the input image and 2 the output
// being written (the per-image procedures'). Transfers are buffered: no system call per
// byte. Positions are 1-based. Reads never fail at the end of a file: they return fewer
// bytes, possibly none.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/run_time_error.h"
#include "host/host.h"

namespace ti {

class Channel;
struct ChannelBuffers;
class DirectoryCache;
class DosName;
class HeldDirectory;
struct PathLookUp;

enum class OpenMode {
  input,   // sequential reading (the listing file); missing: 53 "File not found"
  image,   // reading at any position, never created; missing: 53
  output,  // created or emptied; a read-only file or a directory: 75
  update,  // an existing file read and written at explicit positions
  output_update,  // created or emptied as output, and read back by this run as update
};

inline constexpr int kImageChannel = 1;
inline constexpr int kOutputChannel = 2;
inline constexpr int kListingChannel = 3;

class Files {
 public:
  explicit Files(Host& host);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Opens name on channel (1..3). Raises 64 for a name that fails the name check,
  // 55 when the same file is open on another channel (output, update), and the mapped
  // host failure otherwise.
  void open(int channel, BytesView name, OpenMode mode);
  bool is_open(int channel) const;
  // Opens the listing file that an interpreter wrote for sequential reading, only when it
  // is a plain file of this user's; never through a link. Anything else is refused with
  // 75; a missing file is 53.
  void open_listing(int channel, BytesView name);
  // Reads the listing file that the built-in interpreter wrote through the handle it
  // opened: the very file written, not looked up by its name again.
  void read_listing(int channel, Host::Handle handle, const HostFileInfo& identity);

  // Reads up to n bytes at the channel's position. Raises 52 when the channel is not open.
  Bytes read(int channel, std::size_t n);
  // The next byte (0..255), or -1 at the end of the file.
  int read_byte(int channel);
  int peek_byte(int channel);
  // Reads up to n bytes into dst; returns how many were read.
  std::size_t read_into(int channel, char* dst, std::size_t n);
  void write(int channel, BytesView data);
  // Writes data as write does, without copying it: the caller keeps the bytes valid
  // until the channel is flushed or closed, which hands them to the host together with
  // what was written before them, in one gathered write.
  void write_borrowed(int channel, BytesView data);
  // Copies up to n bytes from channel from's position to channel to's, as a read of
  // from and a write of what it gave to to would, and returns how many were copied
  // (fewer only where from's file ends). The bytes go from file to file inside the host
  // where it can. Raises 52 when either channel is not open or both are one.
  std::size_t copy(int from, int to, std::size_t n);
  // Reads up to n bytes at the 0-based offset straight into dst, without the channel's
  // buffer and without moving its position; returns how many were read.
  std::size_t read_at(int channel, std::uint64_t offset, char* dst, std::size_t n);
  // The length of the file open on the channel.
  std::uint64_t size(int channel);
  // The length the file had when the channel opened it, as its open described it: no
  // look-up of its own.
  std::uint64_t size_at_open(int channel);
  // Writes the slices back to back at the 0-based offset, in one gathered transfer.
  void write_gather(int channel, std::uint64_t offset, const HostSlice* slices,
                    std::size_t count);

  // An output that takes the place of the file name only once it is whole. It is
  // written under a temporary name of its own in the same directory (created there
  // exclusively, relative to the directory held open, never through a link), and
  // commit_replacement renames it over name. Closed any other way (close, close_all, the
  // end of the run) it is removed again, and a file of that name stays as it was.
  // Raises what opening name as output raises for an existing file that may not be
  // replaced (55, 75), and the mapped host failure.
  void open_replacement(int channel, BytesView name);
  // Flushes and closes the replacement on channel, then renames it over its name. On a
  // failure the temporary file is removed, the old file stays, and the mapped failure is
  // raised.
  void commit_replacement(int channel);
  // Whether name is a file that a replacement of this run has put in place.
  bool written_this_run(BytesView name) const;
  // 1-based; a position of 0 or less raises 63 "Bad record number".
  void set_position(int channel, std::int64_t position);

  // Hands the channel's buffered output to the host, keeping the channel open.
  void flush(int channel);
  // Flushes and closes; closing a channel that is not open does nothing.
  void close(int channel);
  // Closes every open channel. With report_failures false (the end after a failure
  // report) flush failures are swallowed; otherwise the first one is raised after all
  // channels have been closed.
  void close_all(bool report_failures);

  // Creates a directory under name (name rules as for opening, no name check) and holds
  // it open, without following a link, as the directory that output files are written
  // into: from now on every output file directly inside it is looked up and created
  // relative to that handle (held_directory.h), until the next directory is made. The
  // directory is held also when it existed already (the failure, 75, is raised after).
  // An empty name cannot be a directory: 76 "Path not found".
  void make_directory(BytesView name);
  // Deletes a file: 53 when it does not exist, 55 when it is open on a channel, 75 for a
  // directory or a read-only file.
  void delete_file(BytesView name);

  // Whether name is an existing directory (found without regard to case, links
  // followed); a name that cannot be looked up is none.
  bool is_directory(BytesView name) const;

  // The directory that outputs go to (-o): from now on every name that is written
  // (opened as output, replaced, made as a directory, asked of written_this_run) and is
  // not absolute is taken inside directory. Empty: the current directory. Inputs are
  // looked for where their names say.
  void set_output_directory(BytesView directory) { output_directory_ = Bytes(directory); }
  // name as an output's name: inside the output directory, unless absolute.
  Bytes output_name(BytesView name) const;
  // The host path of a name (found without regard to case), for the host's own calls.
  std::string host_path(BytesView name) const;

  Host& host() { return host_; }
  // The names found without regard to case so far, which the built-in listing of a
  // pattern shares: the directories it reads are then not read again for the images.
  DirectoryCache& directories() { return *directories_; }

 private:
  Channel& channel(int number);
  // Raises 52 for a channel number out of range, 55 when the channel is already open.
  void check_free(int number) const;
  // A name as it enters the file layer, checked (dos_name.h): 52 when empty, 64 when
  // the name check refuses it. The layers below take the value as it is.
  DosName checked_name(BytesView name) const;
  // The host path of a name: drive prefix dropped (or kept, where the host has drives),
  // each component found without regard to case. last, when given, receives the
  // look-up of the last component (directory_cache.h).
  std::string resolve(const DosName& name, PathLookUp* last = nullptr) const;
  // resolve, and whether a file of that name is there now (exists) and what it is (info).
  std::string resolve_existing(const DosName& name, bool& exists, HostFileInfo& info) const;
  // Whether this file is open on one of the channels.
  bool open_elsewhere(const HostFileInfo& file) const;
  // Raises 55 when an existing file about to be written or removed is open on a channel,
  // 75 when it is a directory or read-only.
  void check_may_replace(const HostFileInfo& existing) const;
  // Whether an existing file may be written in place: this user's, and of one name. Any
  // other (a file another user planted, a hard link to a file elsewhere) is replaced by
  // replace_output: its name removed (raising the host's error when that fails, as for
  // another's file in a sticky directory, with a cause that says whose it is) and a new
  // file created in its place, never through a link.
  static bool ours_alone(const HostFileInfo& file);
  // (path and existing: the file replaced, for the error's own words.)
  Host::Handle replace_output(const std::string& path, const HostFileInfo& existing,
                              const std::function<int()>& remove,
                              const std::function<Host::Handle()>& create) const;
  void open_named(int number, BytesView name, OpenMode mode);
  void open_named_replacement(int number, BytesView name);
  void make_named_directory(BytesView name);
  void delete_named_file(BytesView name);
  // Says in context that the file at path belongs to another user, named, and whom to ask.
  void owned_by_another(const std::string& path, ErrorContext& context) const;
  // Opens the output file name (its last component) inside the held directory on
  // channel number.
  void open_held(int number, Bytes name);

  // Runs body, an operation on channel number, and names the channel's file in a
  // failure that it raises.
  template <class Body>
  decltype(auto) on_channel(int number, Body&& body);

  Host& host_;
  // Closes a channel and keeps its buffers for the next one.
  void close_channel(std::unique_ptr<Channel> channel);
  ChannelBuffers spare_buffers();

  std::array<std::unique_ptr<Channel>, 4> channels_;
  // The name each channel was opened under, for the messages; and, for a channel whose
  // last open failed, that failure: a later transfer on the channel (not open) then
  // tells what it was that could not be opened, and why.
  std::array<Bytes, 4> names_;
  std::array<ErrorContext, 4> failed_open_;
  std::vector<ChannelBuffers> spare_;
  std::unique_ptr<DirectoryCache> directories_;
  std::unique_ptr<HeldDirectory> held_;

  // The replacement being written, if any.
  struct Replacement {
    int channel = 0;
    Host::Handle directory = -1;
    std::string directory_path;  // as the directory cache keeps it
    std::string temporary;
    std::string name;
  };
  std::optional<Replacement> replacement_;
  // Removes the replacement's temporary file and releases its directory.
  void abandon_replacement() noexcept;
  Bytes output_directory_;
  // The files that replacements of this run have put in place, by identity.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> written_;
};

}  // namespace ti
