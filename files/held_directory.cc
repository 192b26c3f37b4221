// SPDX-License-Identifier: MIT
#include "files/held_directory.h"

#include <cerrno>
#include <vector>

#include "files/directory_cache.h"

namespace ti {

HeldDirectory::HeldDirectory(Host& host, DosName name, std::string path, bool created)
    : host_(host),
      name_(std::move(name)),
      path_(std::move(path)),
      handle_(host.open_directory(path_)),
      created_(created) {
  if (handle_ >= 0 && !created_ && !may_write_into()) {
    host_.close(handle_);
    handle_ = -EACCES;
  }
}

bool HeldDirectory::may_write_into() {
  HostFileInfo info;
  if (host_.handle_info(handle_, info) != 0) return false;
  if (!info.owned_by_user) return false;
  if (!info.others_may_write) return true;
  // Writable by others in a directory where anyone may make a name (a sticky one, such
  // as /tmp): someone else may have made it, or may plant names in it meanwhile.
  std::size_t slash = path_.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
  HostFileInfo above;
  return host_.stat(parent, above) == 0 && !above.sticky;
}

HeldDirectory::~HeldDirectory() {
  if (handle_ < 0) return;
  try {
    host_.close(handle_);  // nothing was written through it: nothing to report
  } catch (...) {
  }
}

bool HeldDirectory::find(Bytes& name, HostFileInfo& existing) {
  int rc = host_.stat_in(handle_, name, existing);
  if (rc != -ENOENT) return rc == 0;
  if (!listed_) {
    listed_ = true;
    std::vector<std::string> names;
    if (host_.list_in(handle_, names) == 0) folded_ = folded_names(names);
  }
  auto it = folded_.find(name);
  if (it == folded_.end()) return false;
  if (host_.stat_in(handle_, it->second, existing) != 0) return false;
  name = it->second;
  return true;
}

void HeldDirectory::made(const Bytes& name) {
  if (created_) made_.insert(name);
}

}  // namespace ti
