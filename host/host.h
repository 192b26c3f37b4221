// SPDX-License-Identifier: MIT
#pragma once
// The host layer: the few operating-system services the tools use, behind one small
// interface so that tests can replace it (fault injection, scratch hosts).
//
// Calls are errno-style: a negative result is -errno, and the DOS-style file layer
// (files.h) maps it onto the error table. Paths here are host paths ('/'-separated,
// already resolved, with a drive prefix where the host keeps one); the name rules of the
// tools live above this layer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ti {

struct HostFileInfo {
  bool is_directory = false;
  bool owner_writable = true;  // the owner write bit: clear means a read-only file
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool is_link = false;  // only a look-up that does not follow links (stat_in) sets it
  bool is_plain_file = true;   // neither a directory nor a device, pipe or socket
  bool owned_by_user = true;   // owned by the user this run runs as
  // The names the file has (hard links): a file of more than one is also another name's
  // file, and writing it would change that one too.
  std::uint64_t link_count = 1;
  bool others_may_write = false;  // users other than the owner may write it (group, others)
  bool sticky = false;  // a directory in which only a name's owner may remove or rename it
  std::uint64_t size = 0;      // the file's length in bytes
  // Who may do what with the file, as a replacement of it takes them over: the POSIX
  // permission bits (07777), the owner's and the group's numbers. (Windows keeps a
  // replaced file's own attributes and access rules through its rename.)
  std::uint32_t permissions = 0644;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
};

// The files that a signal ending the run takes away with it (SIGINT, SIGTERM, SIGHUP on
// POSIX; Ctrl-C, Ctrl-Break and the console's closing on Windows): the output being
// written under its temporary name, and the listing file. One of each at a time.
enum class InterruptSlot { temporary_output, listing };
inline constexpr int kInterruptSlots = 2;

// One piece of a gathered write.
struct HostSlice {
  const char* data = nullptr;
  std::size_t size = 0;
};

enum class HostOpen {
  read_only,         // images and the listing file
  read_write,        // an existing file updated in place
  create_truncate,   // an output file: created, or emptied when it exists; an existing
                     // file of another user or of more than one name is left as it is
                     // (-EPERM), never written through
  create_exclusive,  // a new file that must not exist yet (never follows a link), opened
                     // for reading and writing
  create_update,     // an output file that this run also reads back: created or emptied,
                     // opened for reading and writing, never through a link, and refused
                     // (-EPERM) as create_truncate is
  read_not_link,     // reading, refused when the name itself is a link (the listing file)
  create_hidden,     // as create_exclusive, for a temporary file: hidden from listings
                     // where the host has such a mark (the hidden attribute on Windows;
                     // on POSIX the name's leading dot does it), and put in the slot
                     // InterruptSlot::temporary_output in the same instant as it is
                     // created (open_in only), so that no signal can fall in between
};

class Host {
 public:
  using Handle = int;
  virtual ~Host() = default;

  // Files. open returns a handle >= 0 or -errno; opened, when given, receives the
  // identity of the file opened (as handle_info gives it), so that no further look-up
  // is needed.
  virtual int stat(const std::string& path, HostFileInfo& info) = 0;
  virtual Handle open(const std::string& path, HostOpen how, HostFileInfo* opened = nullptr) = 0;
  // Transfers at an explicit byte offset; return the byte count or -errno.
  virtual long read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) = 0;
  virtual long write_at(Handle h, std::uint64_t offset, const char* data, std::size_t n) = 0;
  // Copies up to n bytes of the open file from, from from_offset on, into the open file to
  // at to_offset, inside the host where it can: the bytes then never pass through this
  // program's memory. Returns the count copied or -errno. The count may fall short of n:
  // 0 when from ends at from_offset, fewer when it ends sooner or when the host moved only
  // a part at once (the caller goes on from there). A host or file system that cannot
  // copy between the two files itself reads and writes them instead, with the same result.
  virtual long copy_range(Handle from, std::uint64_t from_offset, Handle to,
                          std::uint64_t to_offset, std::size_t n) = 0;
  // Writes count slices back to back from offset on, as one transfer where the host can
  // (a track's sectors straight from where they were read); the byte count or -errno.
  virtual long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                               std::size_t count) = 0;
  virtual int close(Handle h) = 0;
  // What an open handle is, asked of the handle itself rather than of its name. 0 or -errno.
  virtual int handle_info(Handle h, HostFileInfo& info) = 0;
  virtual int make_directory(const std::string& path) = 0;
  virtual int remove_file(const std::string& path) = 0;
  // The names in a directory, without "." and "..". 0 or -errno.
  virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
  // Whether a leading drive prefix ("C:") names a real drive that paths keep (Windows),
  // or stands for the current drive and is dropped (POSIX, which has no drives).
  virtual bool keeps_drive_letters() { return false; }
  // The end of a line in a text file of this host's own users: line feed on POSIX,
  // carriage return and line feed on Windows. (Console lines and the listing file keep
  // their carriage return and line feed on every host.)
  virtual const char* text_line_end() { return "\n"; }
  // The listing that the interpreter of COMSPEC writes. A DOS-style interpreter writes
  // each name as its bytes, and this is the default (no switch). cmd.exe writes what it
  // sends to a file in the console's code page, which is not the code page of the names
  // (the OEM page against the ANSI page: an accented letter would come back as another
  // byte), unless its switch /U asks for UTF-16 (little-endian); the Windows host gives
  // that switch and turns the characters read back into the bytes of its names.
  virtual std::string utf16_listing_switch() { return {}; }
  // The key of a file name as this host's file systems tell names apart (name_fold.h):
  // two names of one key are one file there. The default is the letters a-z in
  // capitals, as on a file system that tells every other byte apart (Linux); macOS and
  // Windows fold more.
  virtual std::string name_key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
  }
  // The bytes of the characters whose UTF-16 code units are given, as the host names
  // files; false when its names cannot hold one of them.
  virtual bool name_bytes_from_utf16(std::u16string_view, std::string&) { return false; }
  // Directories held open. An output directory is opened once and the files written into
  // it are looked up and created relative to that handle, never by a path through its
  // name: neither a link planted under the name nor the directory swapped for a link
  // during the run can then send a file anywhere else. Each handle is released by close.
  //
  // Opens a directory without following a link: a name that is a link counts as a name
  // that is not a directory (-ENOTDIR), like a plain file of that name.
  virtual Handle open_directory(const std::string& path) = 0;
  // Looks up one name (a single component) inside an open directory without following a
  // link; a link is reported as such (is_link). 0 or -errno (-ENOENT: no such name).
  virtual int stat_in(Handle directory, const std::string& name, HostFileInfo& info) = 0;
  // Opens one name inside an open directory as open does, except that a link there is
  // never followed, whatever how asks for (-ELOOP); opened, when given, receives the
  // identity of the file opened (as handle_info gives it), so that no further look-up is
  // needed. Without it, a file created exclusively (new, this user's, of one name, empty)
  // is not looked at after its open at all.
  virtual Handle open_in(Handle directory, const std::string& name, HostOpen how,
                         HostFileInfo* opened) = 0;
  // The names in an open directory, without "." and "..". 0 or -errno.
  virtual int list_in(Handle directory, std::vector<std::string>& names) = 0;
  // Renames one name inside an open directory to another there, replacing a file of
  // the new name; a link of either name is renamed itself, never followed. 0 or -errno.
  virtual int rename_in(Handle directory, const std::string& from, const std::string& to) = 0;
  // Removes one name inside an open directory (a link itself, never its target).
  // 0 or -errno.
  virtual int remove_in(Handle directory, const std::string& name) = 0;
  // Gives the open file what the file it is about to replace had: its permissions and,
  // where the host lets this user, its owner and group (the group alone where only that
  // is allowed). 0 or -errno; a host whose rename keeps them itself does nothing.
  virtual int take_attributes(Handle, const HostFileInfo&) { return 0; }

  // A signal that ends the run removes the name inside the open directory (or, with
  // directory kWorkingDirectory, the path from the working directory) that the slot
  // holds: the run ends as the signal asks, leaving no file of its own behind. An empty
  // name empties the slot. Safe to call at any moment: the signal sees either the old
  // entry or the new one.
  static constexpr Handle kWorkingDirectory = -1;
  virtual void remove_at_interrupt(InterruptSlot, Handle, const std::string&) {}

  // Processes. Starts program directly (no shell) with args and waits for it:
  // 0 once it ran (its own exit status is not looked at), -errno when it cannot start.
  // program must be an absolute path: it is never looked for along PATH or in the
  // current directory, and any other name cannot start (-ENOENT).
  virtual int run_program(const std::string& program, const std::vector<std::string>& args) = 0;
  virtual std::optional<std::string> environment(const std::string& name) = 0;

  // Runs that share a working directory share its listing file: each holds an exclusive
  // lock of the listing in the working directory from before the old listing is removed
  // until its own listing is deleted, and another run waits meanwhile. Runs in other
  // directories never wait. The lock is not handed to a started program (the
  // interpreter writes the listing while this run holds it). 0 or -errno; unlocking
  // what is not locked does nothing. When another run holds the lock, this one waits (no
  // polling): after about a second of that it calls while_waiting, once, so that the user
  // learns why nothing happens, and then goes on waiting.
  virtual int lock_working_directory(const std::function<void()>& while_waiting) = 0;
  virtual void unlock_working_directory() = 0;
  // The same lock of another directory, where the listing file goes there instead (-o
  // DIR): runs that list into one directory take turns whatever their working
  // directories. Released by unlock_working_directory. The default locks the working
  // directory.
  virtual int lock_directory(const std::string& path, const std::function<void()>& while_waiting) {
    (void)path;
    return lock_working_directory(while_waiting);
  }

  // The host's own words for a failure that it reported as errno_value (positive): the
  // text of strerror, or on Windows the system's message for the Win32 error behind it.
  virtual std::string error_text(int errno_value) = 0;
  // The name of the user who owns the file at path (a link itself, not followed), for a
  // message that tells whom to ask; empty when the host cannot tell (on Windows every
  // file this run may open counts as its user's).
  virtual std::string owner_name(const std::string& path) = 0;

  // The console: standard output and the terminal. A write to standard output gives 0,
  // or -errno when the bytes could not all be written (a full disk, a file-size limit, a
  // closed pipe: -EPIPE); the error stream has nobody to tell of its failures.
  virtual int write_output(const char* data, std::size_t n) = 0;
  virtual void write_error(const char* data, std::size_t n) = 0;
  virtual bool input_is_terminal() = 0;
  virtual bool output_is_terminal() = 0;
  // Whether the terminal reads text as UTF-8. One in a single-byte code page (a Windows
  // console in its ANSI or OEM code page) shows every byte from 0x80 on as a character of
  // that page, and only bytes below 0x20 and DEL can act as commands there.
  virtual bool terminal_is_utf8() { return true; }
  // Whether the error stream's bytes are read as UTF-8 (POSIX, whose names are mostly
  // UTF-8), or in a single-byte code page (Windows: the ANSI code page of the names,
  // which the host writes to a console as its characters and to a file as they are).
  virtual bool error_stream_is_utf8() { return true; }
  // In a single-byte code page, whether a byte from 0x80 on is a character there (not a
  // control, not a byte without a character): ISO 8859's rule by default, the bytes
  // from 0xA0 on; Windows asks its ANSI code page (0x80 is the euro sign in 1252).
  virtual bool high_byte_is_text(unsigned char byte) { return byte >= 0xA0; }
  // The key prompt's wait: a short pause, typed-ahead keys discarded, then one key
  // read without echo; the terminal mode is restored on every path.
  virtual void wait_for_key() = 0;
};

}  // namespace ti
