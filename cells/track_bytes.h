// SPDX-License-Identifier: MIT
#pragma once
// The bytes of a track as a disk controller writes them, each either an ordinary byte or
// one recorded with some of its clock bits missing, which no data can imitate and by
// which a reader finds its place: in FM the mark bytes themselves (ID mark 0xFE, data
// marks 0xFB and 0xF8 with clock 0xC7, index mark 0xFC with clock 0xD7), in MFM the sync
// bytes before them (0xA1 with clock 0x0A, cells 0x4489; 0xC2 with clock 0x14, 0x5224).
//
//   TrackBytes track;
//   track.put(0x4E, 40);     // 40 gap bytes
//   track.put_mark(0xA1);    // a byte with its clock bits missing
//   track.size(); track.byte(i); track.marked(i);
#include <cstddef>
#include <vector>

namespace ti {

class TrackBytes {
 public:
  void clear() {
    bytes_.clear();
    marked_.clear();
  }
  void put(unsigned char byte, std::size_t count = 1) {
    bytes_.insert(bytes_.end(), count, byte);
    marked_.insert(marked_.end(), count, false);
  }
  void put_bytes(const unsigned char* bytes, std::size_t n) {
    bytes_.insert(bytes_.end(), bytes, bytes + n);
    marked_.insert(marked_.end(), n, false);
  }
  void put_mark(unsigned char byte) {
    bytes_.push_back(byte);
    marked_.push_back(true);
  }

  std::size_t size() const { return bytes_.size(); }
  unsigned char byte(std::size_t i) const { return bytes_[i]; }
  bool marked(std::size_t i) const { return marked_[i]; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  std::vector<bool> marked_;
};

}  // namespace ti
