// SPDX-License-Identifier: MIT
// The file header built from a file descriptor record: bytes 0-17 as stored, the level-3
// record count turned high byte first, 108 zeros; and what a record cut short by the end
// of the image gives.
#include "unspool/file_header.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

struct HeaderCase {
  const char* name;
  std::string record;  // the descriptor record as read
  std::string header;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Descriptor bytes 0-19 of a record: name, 2 bytes not interpreted, status flags,
// records per sector, sectors allocated (00 05), end-of-file offset, record length, and
// the record count 0x1234 stored low byte first; bytes 20-27 that never reach a header.
const std::string kFields("HELLO     \x0A\x0B\x80\x03\x00\x05\x40\x50\x34\x12", 20);
const std::string kFull = kFields + "\x11\x22\x33\x44\x55\x66\x77\x88" + std::string(228, '\x99');
const std::string kZeros(108, '\0');

const HeaderCase kCases[] = {
    {"WholeRecord", kFull,
     std::string("HELLO     \x0A\x0B\x80\x03\x00\x05\x40\x50\x12\x34", 20) + kZeros},
    // Cut short: what there is of bytes 0-17, then byte 19 and byte 18 where present.
    {"TwentyBytes", kFull.substr(0, 20),
     std::string("HELLO     \x0A\x0B\x80\x03\x00\x05\x40\x50\x12\x34", 20) + kZeros},
    {"NineteenBytes", kFull.substr(0, 19),
     std::string("HELLO     \x0A\x0B\x80\x03\x00\x05\x40\x50\x34", 19) + kZeros},
    {"EighteenBytes", kFull.substr(0, 18),
     std::string("HELLO     \x0A\x0B\x80\x03\x00\x05\x40\x50", 18) + kZeros},
    {"FiveBytes", kFull.substr(0, 5), "HELLO" + kZeros},
    {"Empty", "", kZeros},
};

class FileHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(FileHeaderTest, TakesTheFieldsWithTheRecordCountHighByteFirst) {
  const HeaderCase& c = GetParam();
  Bytes header = file_header(c.record);
  EXPECT_TRUE(header == c.header) << "got\n"
                                  << testing::hex_dump(header) << "\nexpected\n"
                                  << testing::hex_dump(c.header);
}

INSTANTIATE_TEST_SUITE_P(Records, FileHeaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti
