/*
 * Carries out a directory listing command: the text is cut into pattern and file name, the pattern
 * into directory and name part, and the matching entries are sorted and turned into lines. The
 * whole listing is built in memory before the old file is removed, so a listing file left from an
 * earlier run can itself be listed. Bad syntax and an empty result give a message and return 0; a
 * failure to write is returned as an error.
 */
#include "common/builtin_dir.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/directory_cache.h"
#include "common/name_check.h"
#include "common/wildcard.h"

namespace ti {
namespace {

constexpr BytesView kCommandStart = "DIR /B ";
constexpr BytesView kRedirect = " > ";
constexpr char kCtrlZ = 0x1A;

void say(Host& host, BytesView message) {
  host.write_error(message.data(), message.size());
  host.write_error("\r\n", 2);
}

// Names equal but for case, such as "a.v9" and "A.V9", fall back to byte order, so the result does
// not depend on the order the directory gave them.
bool by_name(const std::string& a, const std::string& b) {
  Bytes fa = upper_ascii(a), fb = upper_ascii(b);
  return fa != fb ? fa < fb : a < b;
}

int write_listing(Host& host, const std::string& file, BytesView contents) {
  int rc = host.remove_file(file);
  if (rc < 0 && rc != -ENOENT) return rc;
  Host::Handle h = host.open(file, HostOpen::create_exclusive);
  if (h < 0) return h;
  long done = host.write_at(h, 0, contents.data(), contents.size());
  // Closed before the write's result is looked at, so that a failed write does not leave the
  // handle open.
  int closed = host.close(h);
  if (done < 0) return static_cast<int>(done);
  return closed;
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

int run_builtin_dir(Host& host, BytesView command) {
  // The last " > " counts, so the pattern may hold one itself. In "DIR /B > L" it is found at 6,
  // inside the seven-character start; without the third test the length 6 - 7 would wrap round.
  std::size_t redirect = command.rfind(kRedirect);
  if (command.substr(0, kCommandStart.size()) != kCommandStart || redirect == BytesView::npos ||
      redirect < kCommandStart.size()) {
    say(host, "Bad command or file name");
    return 0;
  }
  BytesView pattern = command.substr(kCommandStart.size(), redirect - kCommandStart.size());
  std::string file(command.substr(redirect + kRedirect.size()));

  // A drive prefix stays part of the directory where the host has drives ("C:*.V9").
  bool drives = host.keeps_drive_letters();
  if (!drives) pattern = without_drive(pattern);
  std::size_t cut = pattern.find_last_of(drives ? "\\/:" : "\\/");
  BytesView directory_part = cut == BytesView::npos ? BytesView() : pattern.substr(0, cut + 1);
  BytesView name_pattern = cut == BytesView::npos ? pattern : pattern.substr(cut + 1);

  std::vector<std::string> names;
  // The pattern's directory, found without regard to case like every other name.
  std::string directory = DirectoryCache(host).host_path(split_name(directory_part, drives));
  // A directory that cannot be read counts as one without matches: an empty listing is still
  // written.
  if (host.list_directory(directory, names) != 0) names.clear();
  std::vector<std::string> matching;
  for (auto& name : names)
    if (name.front() != '.' && wildcard_match(name_pattern, name)) matching.push_back(name);
  std::sort(matching.begin(), matching.end(), by_name);

  Bytes contents, line;
  for (const auto& name : matching)
    if (listing_line(name, line)) contents += line;
  int rc = write_listing(host, file, contents);
  if (rc < 0) {
    say(host, "File creation error");
    return rc;
  }
  if (contents.empty()) say(host, "File Not Found");
  return 0;
}

}  // namespace ti
