// SPDX-License-Identifier: MIT
// The host file name of any TI file name (up to 10 bytes): never a reserved character,
// never a bare device name, at most 11 bytes with its only dot after the eighth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unspool/host_file_name.h"

namespace {

constexpr std::size_t kLongestTiName = 10;
constexpr char kReserved[] = "*=\\/[]:;,<>?+ ";
// Every name that Windows keeps for a device, in capitals; a name is one in any case.
const char* const kDevices[] = {
    "CLOCK$", "CON",  "AUX",  "NUL",  "PRN",  "CONIN$", "CONOUT$", "COM0", "COM1",
    "COM2",   "COM3", "COM4", "COM5", "COM6", "COM7",   "COM8",    "COM9", "LPT0",
    "LPT1",   "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7",    "LPT8", "LPT9",
    "COM\xB9", "COM\xB2", "COM\xB3", "LPT\xB9", "LPT\xB2", "LPT\xB3"};

bool is_device(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : kDevices)
    if (upper == device) return true;
  return false;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLongestTiName) return -1;  // not a TI file name: kept out of the corpus
  std::string ti_name(reinterpret_cast<const char*>(data), size);
  std::string host = ti::host_file_name(ti_name);

  require(host.size() <= kLongestTiName + 1);
  std::string body = host;
  if (ti_name.size() > 8) {
    // A long name is split by one dot after its eighth byte.
    require(host.size() == ti_name.size() + 1 && host[8] == '.');
    body.erase(8, 1);
  } else if (host.size() == ti_name.size() + 1) {
    require(host.back() == '_');  // the suffix of a device name
    body.pop_back();
    require(is_device(body));
  } else {
    require(host.size() == ti_name.size());
  }
  // Byte for byte: unchanged, or a reserved character (or a dot) moved up by 128.
  for (std::size_t i = 0; i < ti_name.size(); ++i) {
    auto from = static_cast<unsigned char>(ti_name[i]);
    auto to = static_cast<unsigned char>(body[i]);
    bool reserved = from != 0 && (std::strchr(kReserved, from) != nullptr || from == '.');
    require(reserved ? to == from + 128 : to == from);
  }
  require(body.find('.') == std::string::npos);
  require(!is_device(host));
  // The same name always gives the same host name.
  require(ti::host_file_name(ti_name) == host);
  return 0;
}
