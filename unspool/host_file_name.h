// SPDX-License-Identifier: MIT
#pragma once
// The host file name of a TI file name.
//
// A TI file name is up to 10 bytes of any value; a DOS-style host takes 8 + 3 names
// without certain characters and reserves a few device names. The host name is made in
// three steps, always the same, without looking at the host directory:
//   1. each reserved character is replaced by its value + 128 (so "/" becomes 0xAF);
//   2. a name that is a device name of Windows in any case ("CON", "com5", "CONIN$",
//      ...) gets "_" appended;
//   3. a name longer than 8 bytes gets a "." after its 8th byte.
// Bytes 0x80-0xFF and every other byte pass unchanged; the file layer upper-cases a-z
// when the file is opened.
#include <functional>
#include <map>
#include <utility>

#include "base/bytes.h"

namespace ti {

// Pure: reads no file, keeps no state, cannot fail. 0-10 bytes in, 0-11 bytes out.
Bytes host_file_name(BytesView ti_name);

// Another host name for a file whose host name a file of the same image has taken
// already (two TI names can map to one host name: "load" and "LOAD", "A.B" and "A",
// 0xAE, "B", "CON" and "CON_"). The n-th such name (n from 1) puts "~" and n at the end
// of the base part, cutting the base so that it keeps at most 8 characters, and keeps
// the extension after the split dot: LOAD gives LOAD~1, ABCDEFGH.IJ gives ABCDEF~1.IJ.
// "~" is no reserved character, and no device name holds one. The caller tries n = 1,
// 2, ... until the name is free.
Bytes distinct_host_name(BytesView host_name, unsigned n);

// The host names of the files of one image, each distinct from the others as the file
// layer creates them (in capitals): the extraction writes under them, and the catalogue
// shows them.
class ImageHostNames {
 public:
  // key: the key under which the host's file system tells two names apart
  // (Host::name_key); the default is the letters a-z in capitals.
  using NameKey = std::function<Bytes(BytesView)>;
  ImageHostNames() = default;
  explicit ImageHostNames(NameKey key) : key_(std::move(key)) {}

  struct Choice {
    Bytes name;      // the host name to use: the file's own, or the first free distinct one
    bool renamed = false;
    Bytes taken_by;  // when renamed: the TI name of the file that has the file's own name
  };
  // The name for the next file of the image, ti_name with its host name host_name. An
  // empty host name is no name and is returned as it is.
  Choice choose(BytesView ti_name, BytesView host_name);

 private:
  Bytes key(BytesView name) const { return key_ ? key_(upper_ascii(name)) : upper_ascii(name); }
  NameKey key_;
  std::map<Bytes, Bytes> taken_;  // the keys of the host names: the TI name that has it
};

}  // namespace ti
