// SPDX-License-Identifier: MIT
#include "files/channel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "host/host_errors.h"
#include "base/run_time_error.h"

namespace ti {

Channel::Channel(Host& host, Host::Handle handle, std::optional<HostFileInfo> identity,
                 ChannelBuffers buffers)
    : host_(host),
      handle_(handle),
      identity_(identity),
      read_(std::move(buffers.read)),
      pending_(std::move(buffers.pending)) {
  pending_.clear();
}

const HostFileInfo& Channel::identity() const {
  if (!identity_) {
    // A handle the host cannot describe keeps device and inode 0: no file it opened.
    HostFileInfo info;
    if (host_.handle_info(handle_, info) != 0) info = HostFileInfo{};
    identity_ = info;
  }
  return *identity_;
}

ChannelBuffers Channel::take_buffers() {
  pending_.clear();
  borrowed_.clear();
  borrowed_bytes_ = 0;
  read_len_ = read_pos_ = 0;
  return ChannelBuffers{std::move(read_), std::move(pending_)};
}

Channel::~Channel() {
  if (open_) host_.close(handle_);
}

long Channel::host_read(std::uint64_t at, char* dst, std::size_t n) {
  long got = host_.read_at(handle_, at, dst, n);
  if (got < 0) raise_host_error(HostOperation::read, static_cast<int>(-got));
  reads_in_order_ = at == read_end_ ? std::min(reads_in_order_ + 1, 2) : 0;
  read_end_ = at + static_cast<std::uint64_t>(got);
  return got;
}

bool Channel::refill() {
  flush();  // reads see what was written before them
  read_start_ = position();
  read_pos_ = 0;
  read_len_ = 0;
  if (!read_) read_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  read_len_ = static_cast<std::size_t>(host_read(read_start_, read_.get(), kBufferSize));
  return read_len_ > 0;
}

std::size_t Channel::read_into(char* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (read_pos_ == read_len_) {
      // A large read with nothing buffered goes straight to the host, and so does one
      // that does not go on reading the file in order: only its own bytes are read.
      if (n - done >= kBufferSize || position() != read_end_ || reads_in_order_ == 0) {
        flush();
        std::uint64_t at = position();
        long got = host_read(at, dst + done, n - done);
        read_start_ = at + static_cast<std::uint64_t>(got);
        read_pos_ = read_len_ = 0;
        done += static_cast<std::size_t>(got);
        break;
      }
      if (!refill()) break;
    }
    std::size_t take = std::min(n - done, read_len_ - read_pos_);
    std::memcpy(dst + done, read_.get() + read_pos_, take);
    read_pos_ += take;
    done += take;
  }
  return done;
}

void Channel::write(BytesView data) {
  if (data.empty()) return;
  if (!borrowed_.empty()) flush();  // copied bytes go after borrowed ones only in order
  std::uint64_t at = position();
  if (read_len_ > 0) drop_read_buffer();  // the buffered bytes may be overwritten
  if (!pending_.empty() && write_start_ + pending_.size() != at) flush();
  read_start_ = at + data.size();
  if (data.size() >= kBufferSize) {
    // A block larger than the buffer goes to the host at once, not through a copy.
    flush();
    long done = host_.write_at(handle_, at, data.data(), data.size());
    if (done < 0) raise_host_error(HostOperation::write, static_cast<int>(-done));
    return;
  }
  if (pending_.empty()) write_start_ = at;
  pending_.append(data);
  if (pending_.size() >= kBufferSize) flush();
}

void Channel::write_borrowed(BytesView data) {
  if (data.empty()) return;
  // A file's pieces in one gathered write: far fewer than the host takes in one call.
  constexpr std::size_t kMostBorrowed = 256;
  std::uint64_t at = position();
  if (read_len_ > 0) drop_read_buffer();  // the buffered bytes may be overwritten
  if (writes_waiting() && write_start_ + pending_.size() + borrowed_bytes_ != at) flush();
  if (borrowed_.size() == kMostBorrowed) flush();
  if (!writes_waiting()) write_start_ = at;
  borrowed_.push_back(HostSlice{data.data(), data.size()});
  borrowed_bytes_ += data.size();
  read_start_ = at + data.size();
}

std::size_t Channel::copy_to(Channel& to, std::size_t n) {
  std::size_t done = 0;
  if (read_pos_ < read_len_) {
    // Read ahead already: reading these bytes again would read them twice.
    std::size_t take = std::min(n, read_len_ - read_pos_);
    to.write(BytesView(read_.get() + read_pos_, take));
    read_pos_ += take;
    done = take;
  }
  if (done == n) return done;
  flush();
  to.flush();  // what was written before (a file's header) reaches the file first
  std::uint64_t from_at = position();
  std::uint64_t to_at = to.position();
  to.drop_read_buffer();
  drop_read_buffer();
  while (done < n) {
    long moved = host_.copy_range(handle_, from_at, to.handle_, to_at, n - done);
    if (moved < 0) raise_host_error(HostOperation::write, static_cast<int>(-moved));
    if (moved == 0) break;
    from_at += static_cast<std::uint64_t>(moved);
    to_at += static_cast<std::uint64_t>(moved);
    done += static_cast<std::size_t>(moved);
    // Both positions follow the bytes moved so far, also when a later part fails.
    read_start_ = read_end_ = from_at;
    reads_in_order_ = 0;
    to.read_start_ = to_at;
  }
  return done;
}

std::size_t Channel::read_direct(std::uint64_t offset, char* dst, std::size_t n) {
  flush();  // reads see what was written before them
  std::size_t done = 0;
  while (done < n) {
    long got = host_.read_at(handle_, offset + done, dst + done, n - done);
    if (got < 0) raise_host_error(HostOperation::read, static_cast<int>(-got));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void Channel::write_gather(std::uint64_t offset, const HostSlice* slices, std::size_t count) {
  flush();
  if (read_len_ > 0) drop_read_buffer();  // the buffered bytes may be overwritten
  long done = host_.write_gather_at(handle_, offset, slices, count);
  if (done < 0) raise_host_error(HostOperation::write, static_cast<int>(-done));
}

std::uint64_t Channel::size() {
  HostFileInfo info;
  int rc = host_.handle_info(handle_, info);
  if (rc < 0) raise_host_error(HostOperation::read, -rc);
  return info.size;
}

void Channel::drop_read_buffer() {
  read_start_ = position();
  read_pos_ = read_len_ = 0;
}

void Channel::seek(std::uint64_t offset) {
  if (offset >= read_start_ && offset <= read_start_ + read_len_) {
    read_pos_ = static_cast<std::size_t>(offset - read_start_);
    return;
  }
  read_start_ = offset;
  read_pos_ = read_len_ = 0;
}

void Channel::flush() {
  if (!borrowed_.empty()) {
    // What was copied, then what was borrowed: one gathered write.
    // (Put together apart from borrowed_: a host call that throws leaves what waits as
    // it was, to be written whole by the next flush.)
    gather_.clear();
    if (!pending_.empty()) gather_.push_back(HostSlice{pending_.data(), pending_.size()});
    gather_.insert(gather_.end(), borrowed_.begin(), borrowed_.end());
    long done = host_.write_gather_at(handle_, write_start_, gather_.data(), gather_.size());
    pending_.clear();
    borrowed_.clear();
    borrowed_bytes_ = 0;
    if (done < 0) raise_host_error(HostOperation::write, static_cast<int>(-done));
    return;
  }
  if (pending_.empty()) return;
  long done = host_.write_at(handle_, write_start_, pending_.data(), pending_.size());
  // Emptied before a failure is raised, so that the close does not write the bytes again;
  // the buffer keeps its room for the next writes instead of growing anew each time.
  pending_.clear();
  if (done < 0) raise_host_error(HostOperation::write, static_cast<int>(-done));
}

void Channel::close() {
  if (!open_) return;
  std::optional<RunTimeError> flush_error;
  try {
    flush();
  } catch (const RunTimeError& e) {
    flush_error = e;
  }
  open_ = false;
  int rc = host_.close(handle_);
  if (flush_error) throw *flush_error;
  if (rc < 0) raise_host_error(HostOperation::write, -rc);
}

}  // namespace ti
