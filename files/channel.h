// SPDX-License-Identifier: MIT
#pragma once
// One open file of the DOS-style file layer: a host handle with a read buffer and a
// write buffer, so that byte-at-a-time reading and many small writes cost no system call
// each. Offsets here are 0-based; the file layer speaks 1-based positions.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "host/host.h"

namespace ti {

// The memory of a channel's two buffers, handed from one channel to the next: a batch
// then allocates them once, instead of taking fresh pages from the system for every file.
struct ChannelBuffers {
  std::unique_ptr<char[]> read;  // kBufferSize bytes, or none yet
  Bytes pending;
};

class Channel {
 public:
  // identity: what the open found the file to be; none where it was not looked at (a
  // file just created exclusively), to be asked of the handle when it is needed.
  Channel(Host& host, Host::Handle handle, std::optional<HostFileInfo> identity,
          ChannelBuffers buffers = {});
  ~Channel();  // closes without reporting; Files closes channels properly first
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::size_t read_into(char* dst, std::size_t n);
  int read_byte() {
    if (read_pos_ < read_len_) return static_cast<unsigned char>(read_[read_pos_++]);
    return refill() ? static_cast<unsigned char>(read_[read_pos_++]) : -1;
  }
  int peek_byte() {
    if (read_pos_ < read_len_) return static_cast<unsigned char>(read_[read_pos_]);
    return refill() ? static_cast<unsigned char>(read_[read_pos_]) : -1;
  }
  void write(BytesView data);
  // Writes data as write does, but without copying it: the bytes stay where they are
  // until the next flush (the caller keeps them valid until then), which hands them to
  // the host in one gathered write together with what was buffered before them.
  void write_borrowed(BytesView data);
  // Moves up to n bytes from this channel's position to to's position, advancing both,
  // and returns how many were moved: fewer only where this file ends. Bytes this channel
  // has read ahead already are written from its buffer; the rest go from file to file
  // inside the host (Host::copy_range), without passing through the program.
  std::size_t copy_to(Channel& to, std::size_t n);
  // Reads up to n bytes at offset straight into dst, past the read buffer: one call for
  // a whole track. Does not move the channel's position.
  std::size_t read_direct(std::uint64_t offset, char* dst, std::size_t n);
  // Writes the slices back to back at offset, in one gathered transfer.
  void write_gather(std::uint64_t offset, const HostSlice* slices, std::size_t count);
  // The file's length now, asked of the handle.
  std::uint64_t size();
  void seek(std::uint64_t offset);
  // Hands what is buffered for writing to the host. Raises the mapped error.
  void flush();
  // Flushes and closes the handle. Raises the mapped error when either fails.
  void close();

  const HostFileInfo& identity() const;
  // The buffers' memory, for the next channel; the channel must be closed.
  ChannelBuffers take_buffers();

 private:
  std::uint64_t position() const { return read_start_ + read_pos_; }
  bool refill();
  void drop_read_buffer();
  long host_read(std::uint64_t at, char* dst, std::size_t n);

  static constexpr std::size_t kBufferSize = 64 * 1024;
  Host& host_;
  Host::Handle handle_;
  mutable std::optional<HostFileInfo> identity_;
  bool open_ = true;

  // Bytes read ahead: read_[0..read_len_) are the file's bytes from read_start_ on, and
  // the channel's position is read_start_ + read_pos_. Allocated on the first read and
  // never cleared: no byte past read_len_ is ever looked at, so zero-filling 64 KiB for
  // a file of a few bytes would be work for nothing.
  std::unique_ptr<char[]> read_;
  std::uint64_t read_start_ = 0;
  std::size_t read_pos_ = 0;
  std::size_t read_len_ = 0;
  // Where the last read from the host ended, and how many reads in a row each began
  // where the one before ended. A file read in order (from its start, or for the third
  // time in a row) is read ahead; a record looked up at its own place (as sector images
  // are read between copies, where one record may happen to follow the last) takes from
  // the host only the bytes asked for, so that no byte is read twice when the bytes
  // around it are copied by the host.
  std::uint64_t read_end_ = 0;
  int reads_in_order_ = 1;

  // Bytes written and not yet handed to the host, from write_start_ on: those copied
  // into pending_, then the borrowed ones after them.
  Bytes pending_;
  std::uint64_t write_start_ = 0;
  std::vector<HostSlice> borrowed_;
  std::uint64_t borrowed_bytes_ = 0;
  std::vector<HostSlice> gather_;  // the pieces of a flush, pending_'s and borrowed_'s
  bool writes_waiting() const { return !pending_.empty() || !borrowed_.empty(); }
};

}  // namespace ti
