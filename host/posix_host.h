// SPDX-License-Identifier: MIT
#pragma once
// The real host: POSIX system calls, standard output and the terminal.
#include <memory>

#include "host/host.h"

namespace ti {

class PosixHost : public Host {
 public:
  // A write to a closed pipe or terminal must not end the run: SIGPIPE is ignored, and
  // the write's failure is not looked at (console output is not checked).
  PosixHost();
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  int stat(const std::string& path, HostFileInfo& info) override;
  Handle open(const std::string& path, HostOpen how, HostFileInfo* opened = nullptr) override;
  long read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) override;
  long write_at(Handle h, std::uint64_t offset, const char* data, std::size_t n) override;
  // copy_file_range where the system has it; where it refuses (no such call, files on
  // two file systems, a file system that cannot, a sandbox that forbids it) the bytes go
  // through a buffer of this host's with pread and pwrite.
  long copy_range(Handle from, std::uint64_t from_offset, Handle to, std::uint64_t to_offset,
                  std::size_t n) override;
  long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                       std::size_t count) override;
  int close(Handle h) override;
  int handle_info(Handle h, HostFileInfo& info) override;
  int make_directory(const std::string& path) override;
  int remove_file(const std::string& path) override;
  int list_directory(const std::string& path, std::vector<std::string>& names) override;
  Handle open_directory(const std::string& path) override;
  int stat_in(Handle directory, const std::string& name, HostFileInfo& info) override;
  Handle open_in(Handle directory, const std::string& name, HostOpen how,
                 HostFileInfo* opened) override;
  int list_in(Handle directory, std::vector<std::string>& names) override;
  int rename_in(Handle directory, const std::string& from, const std::string& to) override;
  int remove_in(Handle directory, const std::string& name) override;
  int take_attributes(Handle h, const HostFileInfo& of) override;
#if defined(__APPLE__)
  // APFS and HFS+ fold case and normal form (name_fold.h).
  std::string name_key(std::string_view name) override;
#endif
  void remove_at_interrupt(InterruptSlot slot, Handle directory, const std::string& name) override;
  int run_program(const std::string& program, const std::vector<std::string>& args) override;
  std::optional<std::string> environment(const std::string& name) override;
  int lock_working_directory(const std::function<void()>& while_waiting) override;
  int lock_directory(const std::string& path, const std::function<void()>& while_waiting) override;
  void unlock_working_directory() override;
  std::string error_text(int errno_value) override;
  std::string owner_name(const std::string& path) override;
  int write_output(const char* data, std::size_t n) override;
  void write_error(const char* data, std::size_t n) override;
  bool input_is_terminal() override;
  bool output_is_terminal() override;
  void wait_for_key() override;

 protected:
  // The copy inside the kernel alone: the count copied or -errno, as copy_range. A test
  // host replaces it to refuse or to copy in part.
  virtual long kernel_copy(Handle from, std::uint64_t from_offset, Handle to,
                           std::uint64_t to_offset, std::size_t n);

 private:
  // The copy through this program's memory, one buffer at a time.
  long copy_through_buffer(Handle from, std::uint64_t from_offset, Handle to,
                           std::uint64_t to_offset, std::size_t n);
  std::unique_ptr<char[]> copy_buffer_;  // made on first need
  bool kernel_copy_missing_ = false;     // the system has no such call: not asked again
  int lock_fd_ = -1;  // the working directory, opened for its lock
};

}  // namespace ti
