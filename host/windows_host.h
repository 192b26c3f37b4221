// SPDX-License-Identifier: MIT
#pragma once
// The real host on Windows: the Win32 API, standard output and the console.
//
// The same services as the POSIX host, under the system's own rules: names are found
// without regard to case by the file system itself, "\" and "/" both separate, a drive
// prefix names a real drive and is kept, and the bytes of a name are the system's ANSI
// code page. Paths of any length are taken (they reach the system in its long form,
// "\\?\C:\..."); the reserved device names (CON, NUL, COM1, ...) are refused as files.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace ti {

// The host's decisions on what it finds, as pure functions, so that tests pin each rule
// also where Wine cannot make the situation (symbolic links, junctions).
struct WindowsFileFacts {
  std::uint32_t attributes = 0;   // FILE_ATTRIBUTE_* of the name itself (links not followed)
  std::uint32_t reparse_tag = 0;  // its IO_REPARSE_TAG_* when it is a reparse point
  std::uint32_t links = 1;        // the number of its names (hard links)
  bool on_disk = true;            // a disk file, not a device, pipe or console
};
// What such a file is to the tools: a reparse point of any tag is a link (never written
// through, as a file or as an output directory), a file of more than one name is
// replaced rather than written (link_count), the read-only attribute clears
// owner_writable.
HostFileInfo windows_file_info(const WindowsFileFacts& facts);
// Whether one component of a path names a device in every directory: CON, PRN, AUX, NUL,
// CLOCK$, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9 and COM or LPT with a superscript 1, 2
// or 3, in any case, whatever follows a dot and with trailing blanks and dots left out.
bool is_device_component(std::wstring component);
// Whether a path names its place by itself: "C:\..." or "\\server\..." ("\\?\..." too),
// neither relative to the current directory nor to the current drive.
bool is_absolute_path(const std::wstring& path);

class WindowsHost : public Host {
 public:
  WindowsHost();
  ~WindowsHost() override;

  int stat(const std::string& path, HostFileInfo& info) override;
  Handle open(const std::string& path, HostOpen how, HostFileInfo* opened = nullptr) override;
  long read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) override;
  long write_at(Handle h, std::uint64_t offset, const char* data, std::size_t n) override;
  // A read into a buffer of this host's and a write from it: Windows has no call that
  // copies a range between two open files (CopyFileEx copies whole files by name).
  long copy_range(Handle from, std::uint64_t from_offset, Handle to, std::uint64_t to_offset,
                  std::size_t n) override;
  long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                       std::size_t count) override;
  int close(Handle h) override;
  int handle_info(Handle h, HostFileInfo& info) override;
  int make_directory(const std::string& path) override;
  int remove_file(const std::string& path) override;
  int list_directory(const std::string& path, std::vector<std::string>& names) override;
  bool keeps_drive_letters() override { return true; }
  const char* text_line_end() override { return "\r\n"; }
  std::string utf16_listing_switch() override { return "/U"; }
  bool name_bytes_from_utf16(std::u16string_view text, std::string& bytes) override;
  // A held directory is opened without sharing its deletion, so that while it is held it
  // can be neither renamed, removed nor swapped for a link; names inside it are reached
  // through its path with the last component never followed when it is a link (a
  // reparse point).
  Handle open_directory(const std::string& path) override;
  int stat_in(Handle directory, const std::string& name, HostFileInfo& info) override;
  Handle open_in(Handle directory, const std::string& name, HostOpen how,
                 HostFileInfo* opened) override;
  int list_in(Handle directory, std::vector<std::string>& names) override;
  int rename_in(Handle directory, const std::string& from, const std::string& to) override;
  int remove_in(Handle directory, const std::string& name) override;
  void remove_at_interrupt(InterruptSlot slot, Handle directory, const std::string& name) override;
  // The name's characters in the ANSI code page, each upper-cased by itself as NTFS
  // compares names (name_fold.h).
  std::string name_key(std::string_view name) override;
  // Windows programs parse their own command tail: the arguments are joined with blanks,
  // as they are, behind the quoted program name ("/C" and the command reach a command
  // interpreter exactly as typed at its prompt).
  int run_program(const std::string& program, const std::vector<std::string>& args) override;
  std::optional<std::string> environment(const std::string& name) override;
  // Windows locks byte ranges of files only, never a directory: the lock of a working
  // directory is a named mutex that belongs to that directory (its volume and file
  // number, whatever path names it), held until unlocked or the process ends.
  int lock_working_directory(const std::function<void()>& while_waiting) override;
  int lock_directory(const std::string& path, const std::function<void()>& while_waiting) override;
  void unlock_working_directory() override;
  std::string error_text(int errno_value) override;
  std::string owner_name(const std::string& path) override;
  int write_output(const char* data, std::size_t n) override;
  void write_error(const char* data, std::size_t n) override;
  bool input_is_terminal() override;
  bool output_is_terminal() override;
  bool terminal_is_utf8() override;
  bool error_stream_is_utf8() override;
  bool high_byte_is_text(unsigned char byte) override;
  void wait_for_key() override;

 private:
  // Win32 handles (void*) behind the seam's small numbers: slot i is handle i, and a
  // held directory's slot also keeps the directory's full path.
  std::vector<void*> handles_;
  std::vector<std::wstring> directory_paths_;
  Handle keep(void* handle, std::wstring directory_path = {});
  void* handle_of(Handle h) const;
  const std::wstring* directory_of(Handle h) const;
  // opened, when given, receives the identity of the file opened.
  Handle open_full(const std::wstring& full, HostOpen how, bool never_follow,
                   HostFileInfo* opened = nullptr);
  void* listing_lock_ = nullptr;
  std::vector<char> copy_buffer_;  // sized on first need
};

}  // namespace ti
