// SPDX-License-Identifier: MIT
#pragma once
// The real host: POSIX system calls, standard output and the terminal.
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
  Handle open(const std::string& path, HostOpen how) override;
  long read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) override;
  long write_at(Handle h, std::uint64_t offset, const char* data, std::size_t n) override;
  int close(Handle h) override;
  int handle_info(Handle h, HostFileInfo& info) override;
  int make_directory(const std::string& path) override;
  int remove_file(const std::string& path) override;
  int list_directory(const std::string& path, std::vector<std::string>& names) override;
  Handle open_directory(const std::string& path) override;
  int stat_in(Handle directory, const std::string& name, HostFileInfo& info) override;
  Handle open_in(Handle directory, const std::string& name, HostOpen how,
                 HostFileInfo& opened) override;
  int list_in(Handle directory, std::vector<std::string>& names) override;
  int remove_in(Handle directory, const std::string& name) override;
  int run_program(const std::string& program, const std::vector<std::string>& args) override;
  std::optional<std::string> environment(const std::string& name) override;
  int lock_working_directory() override;
  void unlock_working_directory() override;
  void write_output(const char* data, std::size_t n) override;
  void write_error(const char* data, std::size_t n) override;
  bool input_is_terminal() override;
  bool output_is_terminal() override;
  void wait_for_key() override;

 private:
  int lock_fd_ = -1;  // the working directory, opened for its lock
};

}  // namespace ti
