// SPDX-License-Identifier: MIT
#include "files/directory_cache.h"

#include <algorithm>
#include <vector>

namespace ti {
namespace {

// The tools look names up in capitals, and a name already in capitals is found by the
// exact look-up: only names with small letters need to be remembered. A collection of
// thousands of images or outputs in capitals then costs no memory at all.
bool needs_folding(const Bytes& name) { return upper_ascii(name) != name; }

void remember_folded(std::unordered_map<Bytes, Bytes>& by_folded_name, const Bytes& name) {
  auto [it, inserted] = by_folded_name.emplace(upper_ascii(name), name);
  if (!inserted && name < it->second) it->second = name;
}

}  // namespace

std::unordered_map<Bytes, Bytes> folded_names(const std::vector<std::string>& names) {
  std::unordered_map<Bytes, Bytes> by_folded_name;
  for (const std::string& name : names)
    if (needs_folding(name)) remember_folded(by_folded_name, name);
  return by_folded_name;
}

std::string join_path(const std::string& directory, const Bytes& component) {
  if (directory.empty()) return component;
  // A drive alone ("C:") is that drive's current directory: "C:NAME", not "C:/NAME".
  bool drive_alone = directory.size() == 2 && directory[1] == ':';
  if (directory.back() == '/' || drive_alone) return directory + component;
  return directory + "/" + component;
}

Bytes DirectoryCache::find(const std::string& directory, const Bytes& component) {
  return find(directory, component, nullptr);
}

Bytes DirectoryCache::find(const std::string& directory, const Bytes& component,
                           PathLookUp* exact) {
  // Only the letters a-z have another case: a name without any (the listing file's) is
  // found as itself or not at all, and needs looking up only when the caller asks what
  // is there.
  const bool has_letters = std::any_of(component.begin(), component.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (!has_letters && !exact) return component;
  PathLookUp own;
  PathLookUp& look = exact ? *exact : own;
  look.made = true;
  look.result = host_.stat(join_path(directory, component), look.info);
  if (look.result == 0 || !has_letters) return component;
  Listing* found = listing(directory, /*load=*/true);
  if (!found) return component;
  // The component is in capitals already: it is the folded form itself.
  auto it = found->by_folded_name.find(component);
  if (it == found->by_folded_name.end()) return component;
  look.made = false;  // the name found is another than the one looked up
  return it->second;
}

std::string DirectoryCache::host_path(const DosName& name, PathLookUp* last) {
  const std::vector<Bytes>& components = name.components();
  std::string path = name.drive() + (name.absolute() ? "/" : "");
  if (last) last->made = false;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Bytes& component = components[i];
    if (component.empty()) {
      if (!path.empty() && path.back() != '/') path += '/';
      continue;
    }
    bool plain = component != "." && component != "..";
    bool is_last = i + 1 == components.size();
    if (!plain)
      path = join_path(path, component);
    else if (is_last)
      path = join_path(path, find(path, component, last));
    else
      path = join_path(path, found_directory(path, component));
  }
  return path.empty() ? std::string(".") : path;
}

const Bytes& DirectoryCache::found_directory(const std::string& directory, const Bytes& component) {
  for (auto it = found_.begin(); it != found_.end(); ++it) {
    if (it->directory == directory && it->component == component) {
      found_.splice(found_.begin(), found_, it);
      return found_.front().found;
    }
  }
  Bytes found = find(directory, component, nullptr);
  found_.push_front(FoundDirectory{directory, component, std::move(found)});
  if (found_.size() > kFoundKept) found_.pop_back();
  return found_.front().found;
}

void DirectoryCache::forget_found(const std::string& directory, const Bytes& name) {
  const Bytes folded = upper_ascii(name);
  found_.remove_if([&](const FoundDirectory& step) {
    return step.directory == directory && step.component == folded;
  });
}

void DirectoryCache::remember(const std::string& directory, const std::vector<std::string>& names) {
  // The form find looks directories up under: "" for the current one, no trailing "/"
  // except for a root ("/", "C:/").
  std::string key = directory == "." ? std::string() : directory;
  while (key.size() > 1 && key.back() == '/' && !(key.size() == 3 && key[1] == ':')) key.pop_back();
  for (auto it = listings_.begin(); it != listings_.end(); ++it) {
    if (it->directory == key) {
      listings_.erase(it);
      break;
    }
  }
  listings_.push_front(Listing{key, folded_names(names)});
  if (listings_.size() > kKept) listings_.pop_back();
}

void DirectoryCache::added(const std::string& directory, const Bytes& name) {
  forget_found(directory, name);
  if (!needs_folding(name)) return;
  if (Listing* found = listing(directory, /*load=*/false))
    remember_folded(found->by_folded_name, name);
}

void DirectoryCache::removed(const std::string& directory, const Bytes& name) {
  forget_found(directory, name);
  if (Listing* found = listing(directory, /*load=*/false)) {
    // Another entry of the same letters may remain; the directory is read again then.
    auto it = found->by_folded_name.find(upper_ascii(name));
    if (it != found->by_folded_name.end() && it->second == name) {
      for (auto l = listings_.begin(); l != listings_.end(); ++l)
        if (&*l == found) {
          listings_.erase(l);
          break;
        }
    }
  }
}

DirectoryCache::Listing* DirectoryCache::listing(const std::string& directory, bool load) {
  for (auto it = listings_.begin(); it != listings_.end(); ++it) {
    if (it->directory == directory) {
      listings_.splice(listings_.begin(), listings_, it);
      return &listings_.front();
    }
  }
  if (!load) return nullptr;
  std::vector<std::string> names;
  if (host_.list_directory(directory.empty() ? "." : directory, names) != 0) return nullptr;
  listings_.push_front(Listing{directory, folded_names(names)});
  if (listings_.size() > kKept) listings_.pop_back();
  return &listings_.front();
}

}  // namespace ti
