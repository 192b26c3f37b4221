// SPDX-License-Identifier: MIT
#include "batch/builtin_dir.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/directory_cache.h"
#include "files/dos_name.h"
#include "files/name_check.h"
#include "base/run_time_error.h"
#include "files/wildcard.h"

namespace ti {
namespace {

constexpr BytesView kCommandStart = "DIR /B ";
constexpr BytesView kRedirect = " > ";
constexpr char kCtrlZ = 0x1A;

// Sorted by the name in capitals; of host names that differ only in case, the one the
// file layer opens under that name comes first: the one already in capitals, else the
// smallest (the directory cache's rule).
bool by_name(const std::string& a, const std::string& b) {
  Bytes fa = upper_ascii(a), fb = upper_ascii(b);
  if (fa != fb) return fa < fb;
  bool a_exact = a == fa, b_exact = b == fb;
  if (a_exact != b_exact) return a_exact;
  return a < b;
}

void left_out(const SayLine& say, BytesView name, BytesView why) {
  if (say) say(shown_name(name) + ": left out: " + Bytes(why));
}

// Whether the tools could open name as it is listed: the name check takes it.
bool passes_name_check(BytesView name) {
  try {
    check_name(name);
    return true;
  } catch (const RunTimeError&) {
    return false;
  }
}

BuiltinDirResult failed(HostOperation operation, int rc) {
  BuiltinDirResult result;
  result.error = -rc;
  result.operation = operation;
  return result;
}

BuiltinDirResult write_listing(Host& host, const std::string& file, BytesView contents) {
  // The file must be new: the front end has removed the old one, and a file that has
  // come about since is no listing of ours.
  HostFileInfo identity;
  Host::Handle h = host.open(file, HostOpen::create_exclusive, &identity);
  if (h < 0) return failed(HostOperation::open_output, h);
  long done = host.write_at(h, 0, contents.data(), contents.size());
  // The listing is opened for reading while it is still open for writing: a file of the
  // same device and number is then the very file written, never another one that took
  // the number of a removed one. The front end reads it through this handle.
  Host::Handle reading = -1;
  HostFileInfo read_identity;
  if (done >= 0) {
    reading = host.open(file, HostOpen::read_not_link, &read_identity);
    bool same = reading >= 0 && read_identity.is_plain_file &&
                read_identity.device == identity.device && read_identity.inode == identity.inode;
    if (!same && reading >= 0) host.close(reading);
    if (!same) reading = -EACCES;
  }
  int closed = host.close(h);
  auto fail = [&](HostOperation operation, int error) {
    if (reading >= 0) host.close(reading);
    return failed(operation, error);
  };
  if (done < 0) return fail(HostOperation::write, static_cast<int>(done));
  // A write that took less than all of it: the disk had no room for the rest.
  if (static_cast<std::size_t>(done) != contents.size()) return fail(HostOperation::write, -ENOSPC);
  if (closed < 0) return fail(HostOperation::write, closed);
  // Swapped for another file, or a link, in the instant after its writing.
  if (reading < 0) return failed(HostOperation::open_existing, -EACCES);
  BuiltinDirResult result;
  result.written = identity;
  result.reading = reading;
  return result;
}

}  // namespace

bool listing_line(BytesView name, Bytes& line) {
  if (name.empty() || name.find('\\') != BytesView::npos || name.find(kCtrlZ) != BytesView::npos ||
      name.find('\0') != BytesView::npos)
    return false;
  // A leading quote always starts a quoted name, which ends at the next quote: such a
  // name can never be read back whole.
  if (name.front() == '"') return false;
  bool needs_quotes = name.find_first_of(",\r\n") != BytesView::npos || name.front() == ' ' ||
                      name.front() == '\t' || name.back() == ' ' || name.back() == '\t';
  if (!needs_quotes) {
    line = Bytes(name);
  } else {
    if (name.find('"') != BytesView::npos) return false;  // it would end the quoted name
    line.assign(1, '"');
    line.append(name);
    line.push_back('"');
  }
  line += kLineEnd;
  return true;
}

Bytes shown_name(BytesView name) {
  static constexpr char kHex[] = "0123456789abcdef";
  Bytes shown = "\"";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  shown += '"';
  return shown;
}

// Whether a failure to create a file says that its directory takes no new file.
bool directory_takes_no_file(int error) {
  return error == EACCES || error == EROFS || error == EPERM;
}

BuiltinDirResult run_builtin_dir(Host& host, BytesView command, const SayLine& say,
                                 DirectoryCache* directories, bool may_hold) {
  std::size_t redirect = command.rfind(kRedirect);
  if (command.substr(0, kCommandStart.size()) != kCommandStart || redirect == BytesView::npos ||
      redirect < kCommandStart.size()) {
    if (say) say("Bad command or file name");
    return {};
  }
  BytesView pattern = command.substr(kCommandStart.size(), redirect - kCommandStart.size());
  // A pattern with blanks comes in double quotes, which no name holds.
  if (pattern.size() >= 2 && pattern.front() == '"' && pattern.back() == '"')
    pattern = pattern.substr(1, pattern.size() - 2);
  BytesView target = command.substr(redirect + kRedirect.size());
  // A listing file in a directory with blanks comes in double quotes too.
  if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
    target = target.substr(1, target.size() - 2);
  std::string file(target);

  // A drive prefix stays part of the directory where the host has drives ("C:*.V9").
  bool drives = host.keeps_drive_letters();
  if (!drives) pattern = without_drive(pattern);
  std::size_t cut = pattern.find_last_of(drives ? "\\/:" : "\\/");
  BytesView directory_part = cut == BytesView::npos ? BytesView() : pattern.substr(0, cut + 1);
  BytesView name_pattern = cut == BytesView::npos ? pattern : pattern.substr(cut + 1);

  std::vector<std::string> names;
  // The pattern's directory, found without regard to case like every other name.
  DirectoryCache own(host);
  DirectoryCache& cache = directories ? *directories : own;
  std::string directory = cache.host_path(DosName::unchecked(directory_part, drives));
  // A directory that is not there or may not be read holds no matching name ("File Not
  // Found"); a host short of memory or file handles has not listed it at all,
  // and that must not pass for a pattern that matched nothing.
  int listed = host.list_directory(directory, names);
  if (listed == -ENOMEM || listed == -EMFILE || listed == -ENFILE)
    return failed(HostOperation::read, listed);
  if (listed != 0) names.clear();
  if (listed == 0 && directories) directories->remember(directory, names);
  std::vector<std::string> matching;
  for (auto& name : names)
    if (name.front() != '.' && wildcard_match(name_pattern, name)) matching.push_back(name);
  std::sort(matching.begin(), matching.end(), by_name);

  Bytes contents, line, standing_dos_name;
  int left = 0;
  const std::string* standing = nullptr;  // the first of the names alike in capitals
  for (const auto& name : matching) {
    Bytes dos_name = upper_ascii(name);
    if (standing && dos_name == standing_dos_name) {
      left_out(say, name, "same name as " + shown_name(*standing));
      ++left;
      continue;
    }
    standing = &name;
    standing_dos_name = dos_name;
    if (!listing_line(dos_name, line)) {
      left_out(say, name, "cannot be listed");
      ++left;
    } else if (!passes_name_check(dos_name)) {
      left_out(say, name, "not a name the tools can open");
      ++left;
    } else {
      contents += line;
    }
  }
  BuiltinDirResult result = write_listing(host, file, contents);
  if (may_hold && result.operation == HostOperation::open_output &&
      directory_takes_no_file(result.error)) {
    result = BuiltinDirResult{};
    result.held = std::move(contents);
  }
  result.left_out = left;
  return result;
}

}  // namespace ti
