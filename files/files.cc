// SPDX-License-Identifier: MIT
#include "files/files.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "base/run_time_error.h"
#include "files/channel.h"
#include "files/directory_cache.h"
#include "files/dos_name.h"
#include "files/held_directory.h"
#include "files/name_check.h"
#include "files/temporary_name.h"
#include "host/host_errors.h"

namespace ti {
namespace {

bool same_file(const HostFileInfo& a, const HostFileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

Files::Files(Host& host) : host_(host), directories_(std::make_unique<DirectoryCache>(host)) {}

Files::~Files() {
  if (replacement_) {
    // The file is closed first (a host may keep an open file's name), then its
    // temporary name goes.
    channels_[static_cast<std::size_t>(replacement_->channel)].reset();
    Host::Handle directory = replacement_->directory;
    std::string temporary = replacement_->temporary;
    replacement_.reset();
    host_.remove_in(directory, temporary);
    host_.remove_at_interrupt(InterruptSlot::temporary_output, directory, {});
    host_.close(directory);
  }
}

Channel& Files::channel(int number) {
  if (number < 1 || number >= static_cast<int>(channels_.size()))
    raise_error(err::bad_file_name_or_number);
  if (!channels_[number]) raise_error(err::bad_file_name_or_number, failed_open_[number]);
  return *channels_[number];
}

template <class Body>
decltype(auto) Files::on_channel(int number, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (RunTimeError& e) {
    if (number >= 1 && number < static_cast<int>(names_.size()) && channels_[number])
      e.context().add(ErrorContext{.object = names_[number]});
    throw;
  }
}

void Files::check_free(int number) const {
  if (number < 1 || number >= static_cast<int>(channels_.size()))
    raise_error(err::bad_file_name_or_number);
  if (channels_[number]) raise_error(err::file_already_open);
}

bool Files::is_open(int number) const {
  return number >= 1 && number < static_cast<int>(channels_.size()) && channels_[number];
}

bool Files::open_elsewhere(const HostFileInfo& file) const {
  for (const auto& other : channels_)
    if (other && same_file(other->identity(), file)) return true;
  return false;
}

void Files::check_may_replace(const HostFileInfo& existing) const {
  // The same file may not be written while it is open on another channel.
  if (open_elsewhere(existing))
    raise_error(err::file_already_open, ErrorContext{.cause = "is open already in this run"});
  if (existing.is_directory)
    raise_error(err::path_file_access,
                ErrorContext{.cause = "is a directory", .hint = "rename or remove it"});
  // A file without its owner write bit is read-only, for every user, root too.
  if (!existing.owner_writable)
    raise_error(err::path_file_access,
                ErrorContext{.cause = "is read-only", .hint = "make it writable or remove it"});
}

bool Files::ours_alone(const HostFileInfo& file) {
  return file.owned_by_user && file.link_count <= 1;
}

Host::Handle Files::replace_output(const std::string& path, const HostFileInfo& existing,
                                   const std::function<int()>& remove,
                                   const std::function<Host::Handle()>& create) const {
  if (int rc = remove(); rc < 0 && rc != -ENOENT) {
    ErrorContext context{.host_error = -rc};
    if (!existing.owned_by_user) {
      owned_by_another(path, context);
    } else {
      context.cause = "has another name too (a hard link), and is never written through";
      context.hint = "remove it";
    }
    raise_error(error_for(HostOperation::remove, -rc), std::move(context));
  }
  return create();
}

bool Files::is_directory(BytesView name) const {
  try {
    HostFileInfo info;
    DosName dos = DosName::unchecked(name, host_.keeps_drive_letters());
    return host_.stat(resolve(dos), info) == 0 && info.is_directory;
  } catch (const RunTimeError&) {
    return false;
  }
}

DosName Files::checked_name(BytesView name) const {
  return DosName::checked(name, host_.keeps_drive_letters());
}

std::string Files::resolve(const DosName& name, PathLookUp* last) const {
  return directories_->host_path(name, last);
}

namespace {

// A resolved path as its directory ("" for the current one) and its last component, as
// the directory cache keeps them.
struct PathParts {
  std::string directory;
  Bytes last;
};

PathParts split_path(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

}  // namespace

Bytes Files::output_name(BytesView name) const {
  if (output_directory_.empty() || name.empty() || is_separator(name.front())) return Bytes(name);
  // A drive prefix of its own ("A:GAMES") makes a name no output's of this directory.
  if (host_.keeps_drive_letters() && name.size() >= 2 && name[1] == ':') return Bytes(name);
  Bytes inside = output_directory_;
  if (!is_separator(inside.back())) inside += '/';
  return inside + Bytes(name);
}

std::string Files::host_path(BytesView name) const {
  return resolve(DosName::unchecked(name, host_.keeps_drive_letters()));
}

void Files::open(int number, BytesView given, OpenMode mode) {
  const Bytes name = mode == OpenMode::output || mode == OpenMode::output_update
                         ? output_name(given)
                         : Bytes(given);
  check_free(number);
  failed_open_[number] = ErrorContext{};
  try {
    open_named(number, name, mode);
  } catch (RunTimeError& e) {
    // A name that ends in a separator names a directory: its file name was empty.
    if (!name.empty() && is_separator(name.back())) {
      e.context().cause = "the file name is empty";
      e.context().hint.clear();
    }
    e.context().add(ErrorContext{.object = Bytes(name)});
    failed_open_[number] = e.context();
    throw;
  }
  names_[number] = Bytes(name);
}

std::string Files::resolve_existing(const DosName& name, bool& exists,
                                    HostFileInfo& info) const {
  // The name's own look-up on the way tells what is there: it is not looked up twice.
  PathLookUp last;
  std::string path = resolve(name, &last);
  if (last.made) {
    exists = last.result == 0;
    info = last.info;
  } else {
    exists = host_.stat(path, info) == 0;
  }
  return path;
}

void Files::open_named(int number, BytesView name, OpenMode mode) {
  DosName dos_name = checked_name(name);
  if (mode == OpenMode::output && held_ && held_->holds(dos_name))
    return open_held(number, dos_name.components().back());
  // The name's own look-up on the way is the file's: it is not looked up twice.
  PathLookUp last;
  std::string path = resolve(dos_name, &last);

  // A file about to be written is looked at before it is opened (opening may empty it);
  // one only read is described by the open itself.
  bool writes = mode != OpenMode::input && mode != OpenMode::image;
  HostFileInfo existing;
  bool exists = false;
  if (last.made) {
    exists = last.result == 0;
    existing = last.info;
  } else if (writes) {
    exists = host_.stat(path, existing) == 0;
  }
  if (writes && exists) check_may_replace(existing);

  HostOpen how = HostOpen::read_only;
  HostOperation operation = HostOperation::open_existing;
  switch (mode) {
    case OpenMode::input:
    case OpenMode::image: break;
    case OpenMode::output:
      how = HostOpen::create_truncate;
      operation = HostOperation::open_output;
      break;
    case OpenMode::update: how = HostOpen::read_write; break;
    case OpenMode::output_update:
      how = HostOpen::create_update;
      operation = HostOperation::open_output;
      break;
  }
  HostFileInfo identity;
  Host::Handle handle = -EPERM;
  // An existing output of another user or of more than one name is not written
  // through but replaced; so is one that the host finds so when it opens it.
  if (!(writes && exists && !ours_alone(existing))) handle = host_.open(path, how, &identity);
  if (handle == -EPERM && (how == HostOpen::create_truncate || how == HostOpen::create_update)) {
    handle = replace_output(path, existing, [&] { return host_.remove_file(path); },
                            [&] { return host_.open(path, HostOpen::create_exclusive, &identity); });
  }
  if (handle < 0) {
    int error = -handle;
    if (error == ENOENT && operation == HostOperation::open_existing) {
      // Tell a missing file from a missing directory on the way to it.
      std::string directory = split_path(path).directory;
      HostFileInfo dir_info;
      if (!directory.empty() && host_.stat(directory, dir_info) != 0)
        raise_error(err::path_not_found, ErrorContext{.host_error = error});
    }
    raise_host_error(operation, error);
  }
  if (writes && !exists) {
    PathParts parts = split_path(path);
    directories_->added(parts.directory, parts.last);
  }
  channels_[number] = std::make_unique<Channel>(host_, handle, identity, spare_buffers());
}

// An output file in the held directory: found with at most one look-up relative to its
// handle (none where the directory is new and the name not yet written), and created
// there without following a link.
void Files::open_held(int number, Bytes name) {
  HeldDirectory& directory = *held_;
  // A directory that could not be held (missing, or a file or link of its name) has
  // nothing to create a file in.
  if (int error = directory.open_error()) {
    ErrorContext context{.object = directory.path(), .host_error = error};
    if (error == ENOTDIR) {
      context.cause = "a file or a link of this name is where the output directory goes";
      context.hint = "rename or remove it";
    } else if (!directory.refusal().empty()) {
      // Not written into: no host error, the directory is not this user's alone.
      context.host_error = 0;
      context.cause = directory.refusal();
      context.hint = "unpack in a directory of your own";
    }
    raise_error(error_for(HostOperation::open_output, error), std::move(context));
  }
  HostFileInfo identity;
  Host::Handle handle = -EEXIST;
  if (directory.known_absent(name))
    // A new file: nothing to look at, and its identity asked of it only if it is needed.
    handle = host_.open_in(directory.handle(), name, HostOpen::create_exclusive, nullptr);
  bool described = false;
  if (handle == -EEXIST) {
    described = true;
    HostFileInfo existing;
    bool exists = directory.find(name, existing);
    if (exists) {
      if (existing.is_link)
        raise_error(err::path_file_access,
                    ErrorContext{.cause = "is a symbolic link, which is never written through",
                                 .hint = "remove the link"});
      check_may_replace(existing);
    }
    handle = -EPERM;
    if (!exists || ours_alone(existing))
      handle = host_.open_in(directory.handle(), name, HostOpen::create_truncate, &identity);
    if (handle == -EPERM) {
      Host::Handle held = directory.handle();
      handle = replace_output(
          directory.path() + "/" + name, existing, [&] { return host_.remove_in(held, name); },
          [&] { return host_.open_in(held, name, HostOpen::create_exclusive, &identity); });
    }
  }
  if (handle < 0) raise_host_error(HostOperation::open_output, -handle);
  directory.made(name);
  directories_->added(directory.path(), name);
  channels_[number] = std::make_unique<Channel>(
      host_, handle, described ? std::optional(identity) : std::nullopt, spare_buffers());
}

Bytes Files::read(int number, std::size_t n) {
  Channel& c = channel(number);
  Bytes out(n, '\0');
  out.resize(on_channel(number, [&] { return c.read_into(out.data(), n); }));
  return out;
}

int Files::read_byte(int number) {
  Channel& c = channel(number);
  return on_channel(number, [&] { return c.read_byte(); });
}

int Files::peek_byte(int number) {
  Channel& c = channel(number);
  return on_channel(number, [&] { return c.peek_byte(); });
}

std::size_t Files::read_into(int number, char* dst, std::size_t n) {
  Channel& c = channel(number);
  return on_channel(number, [&] { return c.read_into(dst, n); });
}

void Files::write(int number, BytesView data) {
  Channel& c = channel(number);
  on_channel(number, [&] { c.write(data); });
}

void Files::write_borrowed(int number, BytesView data) {
  Channel& c = channel(number);
  on_channel(number, [&] { c.write_borrowed(data); });
}

std::size_t Files::copy(int from, int to, std::size_t n) {
  Channel& source = channel(from);
  Channel& target = channel(to);
  if (&source == &target) raise_error(err::bad_file_name_or_number);
  // A transfer that fails is the copy's write (the host tells one cause for both ends):
  // it names the file written.
  return on_channel(to, [&] { return source.copy_to(target, n); });
}

void Files::set_position(int number, std::int64_t position) {
  Channel& c = channel(number);
  if (position <= 0) raise_error(err::bad_record_number);
  c.seek(static_cast<std::uint64_t>(position - 1));
}

void Files::flush(int number) {
  Channel& c = channel(number);
  on_channel(number, [&] { c.flush(); });
}

void Files::close(int number) {
  if (!is_open(number)) return;
  try {
    if (replacement_ && replacement_->channel == number) {
      try {
        close_channel(std::move(channels_[number]));
      } catch (...) {
        abandon_replacement();
        throw;
      }
      abandon_replacement();
      return;
    }
    close_channel(std::move(channels_[number]));
  } catch (RunTimeError& e) {
    e.context().add(ErrorContext{.object = names_[number]});
    throw;
  }
}

std::size_t Files::read_at(int number, std::uint64_t offset, char* dst, std::size_t n) {
  Channel& c = channel(number);
  return on_channel(number, [&] { return c.read_direct(offset, dst, n); });
}

std::uint64_t Files::size(int number) {
  Channel& c = channel(number);
  return on_channel(number, [&] { return c.size(); });
}

std::uint64_t Files::size_at_open(int number) { return channel(number).identity().size; }

void Files::write_gather(int number, std::uint64_t offset, const HostSlice* slices,
                         std::size_t count) {
  Channel& c = channel(number);
  on_channel(number, [&] { c.write_gather(offset, slices, count); });
}

void Files::abandon_replacement() noexcept {
  if (!replacement_) return;
  Replacement gone = std::move(*replacement_);
  replacement_.reset();
  host_.remove_in(gone.directory, gone.temporary);
  host_.remove_at_interrupt(InterruptSlot::temporary_output, gone.directory, {});
  host_.close(gone.directory);
}

void Files::open_replacement(int number, BytesView given) {
  const Bytes name = output_name(given);
  check_free(number);
  failed_open_[number] = ErrorContext{};
  try {
    open_named_replacement(number, name);
  } catch (RunTimeError& e) {
    e.context().add(ErrorContext{.object = Bytes(name)});
    failed_open_[number] = e.context();
    throw;
  }
  names_[number] = Bytes(name);
}

void Files::open_named_replacement(int number, BytesView name) {
  HostFileInfo existing;
  bool exists = false;
  std::string path = resolve_existing(checked_name(name), exists, existing);
  if (exists) check_may_replace(existing);
  // Only a plain file is replaced: a pipe, a device or a socket of the name is refused
  // as an output is refused to be opened on one.
  if (exists && !existing.is_plain_file) raise_error(error_for(HostOperation::open_output, EACCES));

  PathParts parts = split_path(path);
  Host::Handle directory = host_.open_directory(parts.directory.empty() ? "." : parts.directory);
  if (directory < 0) raise_host_error(HostOperation::open_output, -directory);
  // A link in the output's place is refused, as an output is never written through one.
  HostFileInfo named;
  if (host_.stat_in(directory, parts.last, named) == 0 && named.is_link) {
    host_.close(directory);
    raise_error(error_for(HostOperation::open_output, ELOOP));
  }
  // A name of its own, made for this run and never one that is there already: another
  // run's, or a name planted by someone else, who cannot know the unpredictable part
  // (temporary_name.h). A clash is tried again with a new one; many in a row can only
  // be a host that refuses every new name, and its failure is the one raised.
  constexpr int kTries = 1000;
  HostFileInfo identity;
  Host::Handle handle = -EEXIST;
  std::string temporary;
  for (int i = 0; i < kTries && handle == -EEXIST; ++i) {
    temporary = temporary_name(parts.last, unpredictable_number());
    handle = host_.open_in(directory, temporary, HostOpen::create_hidden, &identity);
  }
  if (handle < 0) {
    host_.close(directory);
    raise_host_error(HostOperation::open_output, -handle);
  }
  replacement_ = Replacement{number, directory, parts.directory, temporary, parts.last};
  channels_[number] = std::make_unique<Channel>(host_, handle, identity, spare_buffers());
  // The replacement is for whom the old file was: its permissions and group (the owner
  // is this user already). A file that another user planted, or one with other names,
  // hands on nothing: the new file is this user's own, as any new output is. A host that
  // cannot give them is no reason to keep the old contents.
  if (exists && ours_alone(existing)) host_.take_attributes(handle, existing);
}

void Files::commit_replacement(int number) {
  if (!replacement_ || replacement_->channel != number || !is_open(number))
    raise_error(err::bad_file_name_or_number);
  HostFileInfo identity = channels_[number]->identity();
  try {
    close_channel(std::move(channels_[number]));
  } catch (RunTimeError& e) {
    abandon_replacement();
    e.context().add(ErrorContext{.object = names_[number]});
    throw;
  } catch (...) {
    abandon_replacement();
    throw;
  }
  Replacement& r = *replacement_;
  int rc = host_.rename_in(r.directory, r.temporary, r.name);
  if (rc < 0) {
    abandon_replacement();
    raise_error(error_for(HostOperation::open_output, -rc),
                ErrorContext{.object = names_[number], .host_error = -rc});
  }
  host_.remove_at_interrupt(InterruptSlot::temporary_output, r.directory, {});
  directories_->added(r.directory_path, r.name);
  host_.close(r.directory);
  replacement_.reset();
  written_.emplace_back(identity.device, identity.inode);
}

bool Files::written_this_run(BytesView given) const {
  if (written_.empty()) return false;
  const Bytes name = output_name(given);
  HostFileInfo info;
  bool exists = false;
  resolve_existing(checked_name(name), exists, info);
  if (!exists) return false;
  for (const auto& file : written_)
    if (file.first == info.device && file.second == info.inode) return true;
  return false;
}

void Files::close_channel(std::unique_ptr<Channel> c) {
  try {
    c->close();
  } catch (...) {
    spare_.push_back(c->take_buffers());
    throw;
  }
  spare_.push_back(c->take_buffers());
}

ChannelBuffers Files::spare_buffers() {
  if (spare_.empty()) return {};
  ChannelBuffers buffers = std::move(spare_.back());
  spare_.pop_back();
  return buffers;
}

void Files::close_all(bool report_failures) {
  std::optional<RunTimeError> first_error;
  for (int number = 1; number < static_cast<int>(channels_.size()); ++number) {
    try {
      close(number);
    } catch (const RunTimeError& e) {
      if (!first_error) first_error = e;
    }
  }
  if (report_failures && first_error) throw *first_error;
}

void Files::make_directory(BytesView given) {
  const Bytes name = output_name(given);
  try {
    make_named_directory(name);
  } catch (RunTimeError& e) {
    e.context().add(ErrorContext{.object = Bytes(name)});
    throw;
  }
}

void Files::make_named_directory(BytesView name) {
  if (name.empty()) raise_error(err::path_not_found, ErrorContext{.cause = "an empty name"});
  DosName dos_name = DosName::unchecked(name, host_.keeps_drive_letters());
  std::string path = resolve(dos_name);
  held_.reset();
  int rc = host_.make_directory(path);
  if (rc == 0) {
    PathParts parts = split_path(path);
    directories_->added(parts.directory, parts.last);
  }
  held_ = std::make_unique<HeldDirectory>(host_, std::move(dos_name), path, rc == 0);
  if (rc < 0) raise_host_error(HostOperation::make_directory, -rc);
}

void Files::delete_file(BytesView name) {
  try {
    delete_named_file(name);
  } catch (RunTimeError& e) {
    e.context().add(ErrorContext{.object = Bytes(name)});
    throw;
  }
}

void Files::owned_by_another(const std::string& path, ErrorContext& context) const {
  std::string owner = host_.owner_name(path);
  context.cause = owner.empty() ? Bytes("belongs to another user") : "belongs to user " + owner;
  context.hint = "ask them or an administrator to remove it";
}

void Files::delete_named_file(BytesView name) {
  HostFileInfo existing;
  bool exists = false;
  std::string path = resolve_existing(checked_name(name), exists, existing);
  // A read-only file is never removed, as it is never written.
  if (exists) check_may_replace(existing);
  int rc = host_.remove_file(path);
  if (rc < 0) {
    ErrorContext context{.host_error = -rc};
    // Another user's file in a directory that only lets owners remove their files: the
    // message says whom to ask.
    if (exists && !existing.owned_by_user) owned_by_another(path, context);
    raise_error(error_for(HostOperation::remove, -rc), std::move(context));
  }
  PathParts parts = split_path(path);
  directories_->removed(parts.directory, parts.last);
}

void Files::open_listing(int number, BytesView name) {
  check_free(number);
  std::string path = resolve(checked_name(name));
  HostFileInfo identity;
  Host::Handle handle = host_.open(path, HostOpen::read_not_link, &identity);
  ErrorContext context{.object = Bytes(name)};
  if (handle < 0) {
    context.host_error = -handle;
    // A link in the listing's place is no listing this run wrote.
    if (-handle == ELOOP) {
      context.cause = "is a symbolic link, not the listing this run wrote";
      context.hint = "remove it";
      raise_error(err::path_file_access, std::move(context));
    }
    if (-handle == ENOENT) context.cause = "the command interpreter wrote no listing";
    raise_error(error_for(HostOperation::open_existing, -handle), std::move(context));
  }
  bool ours = identity.is_plain_file && identity.owned_by_user;
  if (!ours) {
    host_.close(handle);
    if (identity.owned_by_user) {
      context.cause = "is not the listing this run wrote";
      context.hint = "remove it";
    } else {
      owned_by_another(path, context);
    }
    raise_error(err::path_file_access, std::move(context));
  }
  channels_[number] = std::make_unique<Channel>(host_, handle, identity, spare_buffers());
}

void Files::read_listing(int number, Host::Handle handle, const HostFileInfo& identity) {
  check_free(number);
  channels_[number] = std::make_unique<Channel>(host_, handle, identity, spare_buffers());
}

}  // namespace ti
