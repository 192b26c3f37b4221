// SPDX-License-Identifier: MIT
#include "host/windows_host.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "host/name_fold.h"
#include "host/native_host.h"
#include "host/windows_interrupt.h"

// The C run-time of mingw-w64 would otherwise expand wildcards in the command line
// before main sees it; the tools list matching images themselves, through the
// command interpreter, as the pattern says.
extern "C" int _dowildcard;
int _dowildcard = 0;

namespace ti {
namespace {

// The errno value the host seam speaks for a Win32 error. host_errors maps it on.
int errno_for(DWORD error) {
  struct Row {
    DWORD win32;
    int errno_value;
  };
  static constexpr Row kRows[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_INVALID_ACCESS, EACCES},
      {ERROR_CANNOT_MAKE, EACCES},
      {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
      {ERROR_CANT_ACCESS_FILE, EACCES},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      // Held by another program: a sharing or lock violation.
      {ERROR_SHARING_VIOLATION, EBUSY},
      {ERROR_LOCK_VIOLATION, EBUSY},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      // A pipe whose reader has gone.
      {ERROR_NO_DATA, EPIPE},
      {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_NOT_ENOUGH_QUOTA, ENOMEM},
      // A name the file system cannot hold is a bad file name.
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_INVALID_NAME, ENAMETOOLONG},
      {ERROR_BAD_PATHNAME, ENAMETOOLONG},
      {ERROR_NOT_READY, ENODEV},
      {ERROR_DEV_NOT_EXIST, ENODEV},
      {ERROR_CRC, EIO},
      {ERROR_SECTOR_NOT_FOUND, EIO},
      {ERROR_READ_FAULT, EIO},
      {ERROR_WRITE_FAULT, EIO},
      {ERROR_GEN_FAILURE, EIO},
  };
  for (const Row& row : kRows)
    if (row.win32 == error) return row.errno_value;
  return EIO;
}

// The Win32 error behind the last errno handed up, for the host's own words about it
// (error_text): the seam speaks errno, the user reads the system's message.
DWORD g_last_win32_error = 0;

int last_error() {
  g_last_win32_error = ::GetLastError();
  return -errno_for(g_last_win32_error);
}

// The code page of name bytes: the system's ANSI code page, as a DOS-era name would be.
UINT name_code_page() { return CP_ACP; }

bool to_wide(const std::string& bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  int size = static_cast<int>(bytes.size());
  int n = ::MultiByteToWideChar(name_code_page(), MB_ERR_INVALID_CHARS, bytes.data(), size,
                                nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(name_code_page(), MB_ERR_INVALID_CHARS, bytes.data(), size,
                               wide.data(), n) == n;
}

// A name as ANSI bytes; false when the code page cannot hold it exactly (such a name could
// not be opened again under the bytes it would be given).
bool to_bytes(const wchar_t* wide, std::string& bytes) {
  bytes.clear();
  int length = static_cast<int>(std::wcslen(wide));
  if (length == 0) return true;
  bool utf8 = ::GetACP() == CP_UTF8;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  int n = ::WideCharToMultiByte(name_code_page(), flags, wide, length, nullptr, 0, nullptr,
                                utf8 ? nullptr : &lossy);
  if (n <= 0 || lossy) return false;
  bytes.resize(static_cast<std::size_t>(n));
  n = ::WideCharToMultiByte(name_code_page(), flags, wide, length, bytes.data(), n, nullptr,
                            utf8 ? nullptr : &lossy);
  return n > 0 && !lossy;
}

// The names that Windows gives to devices in every directory, whatever the extension
// and the case: a file opened under one of them would be the device. The ports 1 to 3
// are also named with the superscript digits.
constexpr const wchar_t* kDeviceNames[] = {
    L"CON",  L"PRN",  L"AUX",  L"NUL",  L"CLOCK$", L"CONIN$", L"CONOUT$", L"COM0",
    L"COM1", L"COM2", L"COM3", L"COM4", L"COM5",   L"COM6",   L"COM7",    L"COM8",
    L"COM9", L"LPT0", L"LPT1", L"LPT2", L"LPT3",   L"LPT4",   L"LPT5",    L"LPT6",
    L"LPT7", L"LPT8", L"LPT9", L"COM\u00B9", L"COM\u00B2", L"COM\u00B3", L"LPT\u00B9",
    L"LPT\u00B2", L"LPT\u00B3",
};

}  // namespace

HostFileInfo windows_file_info(const WindowsFileFacts& facts) {
  HostFileInfo info;
  info.is_directory = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The read-only attribute makes a file read-only for everybody.
  info.owner_writable = (facts.attributes & FILE_ATTRIBUTE_READONLY) == 0;
  // Every reparse point is a link here, whatever its tag: a symbolic link and a junction
  // (a mount point) lead elsewhere, and so may any other kind a filter driver gives a
  // meaning of its own. Such a name is never written through, as a file or a directory.
  info.is_link = (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.is_plain_file = !info.is_directory && !info.is_link && facts.on_disk &&
                       (facts.attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  info.link_count = facts.links;
  // Files on Windows belong to accounts and groups alike, and access is what their lists
  // of rights grant: every file this run may open counts as its user's, and no directory
  // is sticky.
  info.owned_by_user = true;
  return info;
}

bool is_absolute_path(const std::wstring& path) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') ||
                                     (path[0] >= L'a' && path[0] <= L'z'));
  // "C:\..." names a place on a drive; "\\server\share\..." and "\\?\..." do so too.
  // "C:name" (the drive's current directory) and "\name" (the current drive) do not.
  if (letter && path[1] == L':' && separator(path[2])) return true;
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

bool is_device_component(std::wstring component) {
  // The device is named by what stands before the first dot, trailing blanks and dots
  // left out (Windows drops those itself).
  component = component.substr(0, component.find(L'.'));
  while (!component.empty() && (component.back() == L' ' || component.back() == L'.'))
    component.pop_back();
  for (wchar_t& c : component)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  for (const wchar_t* device : kDeviceNames)
    if (component == device) return true;
  return false;
}

namespace {

bool is_device_name(const std::string& component) {
  std::wstring wide;
  return to_wide(component, wide) && is_device_component(wide);
}

bool names_device(const std::wstring& path) {
  std::size_t start = path.size() >= 2 && path[1] == L':' ? 2 : 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start && is_device_component(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// The full path in its long form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which
// takes paths beyond MAX_PATH. 0 or -errno.
// The system's full path of a path (which it resolves against the current directory of
// the process or of a drive). 0 or -errno.
int system_full_path(const std::wstring& path, std::wstring& full) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return last_error();
  full.assign(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return last_error();
  full.resize(n);
  return 0;
}

// The length of the part of an absolute path that names its volume: "C:" or
// "\\server\share".
std::size_t volume_length(const std::wstring& path) {
  if (path.rfind(L"\\\\", 0) != 0) return 2;
  std::size_t server_end = path.find(L'\\', 2);
  if (server_end == std::wstring::npos) return path.size();
  std::size_t share_end = path.find(L'\\', server_end + 1);
  return share_end == std::wstring::npos ? path.size() : share_end;
}

// The full path of a path ('\'-separated), every component kept exactly as written. The
// system's own resolution drops the trailing dots and blanks of a name ("A." and "A "
// become "A"), which would make a file or directory under another name than the one the
// tools print and look for: only where the path starts (the current directory, a
// drive's or the volume's root) is resolved by the system, and "." and ".." are taken
// out here. 0 or -errno.
int full_path_keeping_names(const std::wstring& path, std::wstring& full) {
  std::size_t rest = 0;
  std::wstring start;
  int rc = 0;
  if (path.rfind(L"\\\\", 0) == 0) {
    rest = volume_length(path);
    start = path.substr(0, rest);
  } else if (path.size() >= 2 && path[1] == L':') {
    rest = path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
    rc = system_full_path(path.substr(0, rest), start);  // "C:" is the drive's current one
  } else if (!path.empty() && path[0] == L'\\') {
    rest = 1;
    rc = system_full_path(L"\\", start);
  } else {
    rc = system_full_path(L".", start);
  }
  if (rc < 0) return rc;
  std::size_t volume = volume_length(start);
  std::vector<std::wstring> components;
  auto add = [&components](const std::wstring& text, std::size_t from) {
    while (from <= text.size()) {
      std::size_t end = text.find(L'\\', from);
      if (end == std::wstring::npos) end = text.size();
      std::wstring component = text.substr(from, end - from);
      if (component == L"..") {
        if (!components.empty()) components.pop_back();
      } else if (!component.empty() && component != L".") {
        components.push_back(std::move(component));
      }
      from = end + 1;
    }
  };
  add(start, volume);
  add(path, rest);
  full = start.substr(0, volume);
  for (const std::wstring& component : components) full += L'\\' + component;
  if (components.empty()) full += L'\\';
  return 0;
}

// The full path in its long form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which
// takes paths beyond MAX_PATH and names as they are written. 0 or -errno.
int system_path(const std::string& path, std::wstring& full) {
  if (path.empty()) return -ENOENT;
  std::wstring wide;
  if (!to_wide(path, wide)) return -ENAMETOOLONG;
  if (names_device(wide)) return -EACCES;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.rfind(L"\\\\?\\", 0) == 0) {
    full = wide;
    return 0;
  }
  if (wide.rfind(L"\\\\.\\", 0) == 0) return -EACCES;  // a device's own name
  std::wstring absolute;
  if (int rc = full_path_keeping_names(wide, absolute); rc < 0) return rc;
  if (absolute.rfind(L"\\\\", 0) == 0)
    full = L"\\\\?\\UNC\\" + absolute.substr(2);
  else
    full = L"\\\\?\\" + absolute;
  return 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One read or write hands the system at most 1 GiB (its count is a DWORD).
DWORD chunk_of(std::size_t n) { return n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n); }

// Writes everything to a standard handle; console output is not checked.
// Writes everything: 0, or -errno for the failure that stopped it. A standard handle
// that is not there (a program started without one) takes nothing and fails nothing.
int write_all(DWORD which, const char* data, std::size_t n) {
  HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return 0;
  while (n > 0) {
    DWORD done = 0;
    if (!::WriteFile(out, data, chunk_of(n), &done, nullptr)) return last_error();
    if (done == 0) return -ENOSPC;
    data += done;
    n -= done;
  }
  return 0;
}

bool is_console(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode);
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// What an open handle is. 0 or -errno.
int info_of(HANDLE h, HostFileInfo& info) {
  BY_HANDLE_FILE_INFORMATION about{};
  if (!::GetFileInformationByHandle(h, &about)) return last_error();
  WindowsFileFacts facts;
  facts.attributes = about.dwFileAttributes;
  facts.links = about.nNumberOfLinks;
  facts.on_disk = ::GetFileType(h) == FILE_TYPE_DISK;
  if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag))
      facts.reparse_tag = tag.ReparseTag;
  }
  info = windows_file_info(facts);
  info.device = about.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
  info.size = (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
  return 0;
}

// Looks a full path up without asking for access; with never_follow a link (a reparse
// point) is looked at itself. 0 or -errno.
int stat_full(const std::wstring& full, bool never_follow, HostFileInfo& info) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (never_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = ::CreateFileW(full.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  int rc = info_of(h, info);
  ::CloseHandle(h);
  return rc;
}

}  // namespace

// Ctrl-C and Ctrl-Break take this run's temporary files with them (windows_interrupt.h).
WindowsHost::WindowsHost() { install_interrupt_handler(); }

WindowsHost::~WindowsHost() {
  unlock_working_directory();
  for (void* h : handles_)
    if (h) ::CloseHandle(h);
}

Host::Handle WindowsHost::keep(void* handle, std::wstring directory_path) {
  std::size_t slot = 0;
  while (slot < handles_.size() && handles_[slot]) ++slot;
  if (slot == handles_.size()) {
    handles_.push_back(nullptr);
    directory_paths_.emplace_back();
  }
  handles_[slot] = handle;
  directory_paths_[slot] = std::move(directory_path);
  return static_cast<Handle>(slot);
}

void* WindowsHost::handle_of(Handle h) const {
  if (h < 0 || static_cast<std::size_t>(h) >= handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(h)];
}

const std::wstring* WindowsHost::directory_of(Handle h) const {
  if (!handle_of(h) || directory_paths_[static_cast<std::size_t>(h)].empty()) return nullptr;
  return &directory_paths_[static_cast<std::size_t>(h)];
}

int WindowsHost::stat(const std::string& path, HostFileInfo& info) {
  std::wstring full;
  if (int rc = system_path(path, full); rc < 0) return rc;
  return stat_full(full, /*never_follow=*/false, info);
}

Host::Handle WindowsHost::open(const std::string& path, HostOpen how, HostFileInfo* opened) {
  std::wstring full;
  if (int rc = system_path(path, full); rc < 0) return rc;
  return open_full(full, how, /*never_follow=*/false, opened);
}

Host::Handle WindowsHost::open_full(const std::wstring& full, HostOpen how, bool never_follow,
                                    HostFileInfo* opened) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  bool refuse_link = never_follow;
  switch (how) {
    case HostOpen::read_only: break;
    case HostOpen::read_write: access = GENERIC_READ | GENERIC_WRITE; break;
    // An output name that is a link (a reparse point) is opened as the link itself and
    // refused below rather than followed: a link in the output directory must not lead
    // the write to a file elsewhere. The file is emptied only once it is known to be a
    // plain file.
    case HostOpen::create_truncate:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      refuse_link = true;
      break;
    case HostOpen::create_exclusive:
    case HostOpen::create_hidden:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_NEW;
      refuse_link = true;
      break;
    case HostOpen::create_update:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      refuse_link = true;
      break;
    case HostOpen::read_not_link: refuse_link = true; break;
  }
  // A temporary file is hidden: cmd.exe's DIR /B, and so the tools' listing, passes it by.
  DWORD flags = (how == HostOpen::create_hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL) |
                (refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Others may read, write and delete meanwhile, as on POSIX; the handle is not inherited
  // by the command interpreter.
  HANDLE h = ::CreateFileW(full.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  HostFileInfo info;
  int refused = 0;
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    refused = -EACCES;  // a device or a pipe cannot take or give a file
  } else if (int rc = info_of(h, info); rc < 0) {
    refused = rc;
  } else if (info.is_directory) {
    refused = -EISDIR;
  } else if (info.is_link) {
    refused = -ELOOP;
  }
  bool empties = how == HostOpen::create_truncate || how == HostOpen::create_update;
  // A file with another name too (a hard link) is not written through: the other name
  // would keep what this run writes.
  if (!refused && empties && info.link_count > 1) refused = -EPERM;
  if (!refused && empties) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
      refused = last_error();
  }
  if (refused) {
    ::CloseHandle(h);
    return refused;
  }
  if (opened) *opened = info;
  return keep(h);
}

long WindowsHost::read_at(Handle handle, std::uint64_t offset, char* buffer, std::size_t n) {
  HANDLE h = handle_of(handle);
  if (!h) return -EBADF;
  OVERLAPPED where = at_offset(offset);
  DWORD done = 0;
  if (!::ReadFile(h, buffer, chunk_of(n), &done, &where)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return last_error();
  }
  return static_cast<long>(done);
}

long WindowsHost::write_at(Handle handle, std::uint64_t offset, const char* data, std::size_t n) {
  HANDLE h = handle_of(handle);
  if (!h) return -EBADF;
  std::size_t total = 0;
  while (total < n) {
    OVERLAPPED where = at_offset(offset + total);
    DWORD done = 0;
    if (!::WriteFile(h, data + total, chunk_of(n - total), &done, &where)) return last_error();
    if (done == 0) return -ENOSPC;
    total += done;
  }
  return static_cast<long>(total);
}

long WindowsHost::copy_range(Handle from, std::uint64_t from_offset, Handle to,
                             std::uint64_t to_offset, std::size_t n) {
  constexpr std::size_t kCopyBufferSize = 64 * 1024;
  if (n == 0) return 0;
  if (copy_buffer_.empty()) copy_buffer_.resize(kCopyBufferSize);
  long got = read_at(from, from_offset, copy_buffer_.data(), std::min(n, copy_buffer_.size()));
  if (got <= 0) return got;
  long put = write_at(to, to_offset, copy_buffer_.data(), static_cast<std::size_t>(got));
  return put < 0 ? put : got;
}

// Windows gathers only page-sized pieces into unbuffered files: the slices go one
// write each, back to back.
long WindowsHost::write_gather_at(Handle handle, std::uint64_t offset, const HostSlice* slices,
                                  std::size_t count) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (slices[i].size == 0) continue;
    long done = write_at(handle, offset + total, slices[i].data, slices[i].size);
    if (done < 0) return done;
    total += static_cast<std::uint64_t>(done);
  }
  return static_cast<long>(total);
}

int WindowsHost::close(Handle handle) {
  HANDLE h = handle_of(handle);
  if (!h) return -EBADF;
  handles_[static_cast<std::size_t>(handle)] = nullptr;
  return ::CloseHandle(h) ? 0 : last_error();
}

int WindowsHost::handle_info(Handle handle, HostFileInfo& info) {
  HANDLE h = handle_of(handle);
  if (!h) return -EBADF;
  return info_of(h, info);
}

int WindowsHost::make_directory(const std::string& path) {
  std::wstring full;
  if (int rc = system_path(path, full); rc < 0) return rc;
  return ::CreateDirectoryW(full.c_str(), nullptr) ? 0 : last_error();
}

int WindowsHost::remove_file(const std::string& path) {
  std::wstring full;
  if (int rc = system_path(path, full); rc < 0) return rc;
  return ::DeleteFileW(full.c_str()) ? 0 : last_error();
}

namespace {

// The names in the directory of a full path, without "." and "..". 0 or -errno.
int list_full(std::wstring full, std::vector<std::string>& names) {
  if (full.back() != L'\\') full += L'\\';
  full += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE find = ::FindFirstFileExW(full.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  names.clear();
  if (find == INVALID_HANDLE_VALUE) {
    // An empty drive root has no entries at all, not even "." and "..".
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : last_error();
  }
  std::string name;
  do {
    if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
      continue;
    // A name the ANSI code page cannot hold could not be opened under its bytes again.
    if (to_bytes(entry.cFileName, name)) names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return 0;
}

// The full path of one name inside a held directory. 0 or -errno.
int inside(const std::wstring& directory, const std::string& name, std::wstring& full) {
  std::wstring wide;
  if (name.empty() || name.find_first_of("\\/") != std::string::npos || name == "." ||
      name == "..")
    return -ENOENT;
  if (is_device_name(name)) return -EACCES;
  if (!to_wide(name, wide)) return -ENAMETOOLONG;
  full = directory;
  if (full.back() != L'\\') full += L'\\';
  full += wide;
  return 0;
}

}  // namespace

int WindowsHost::list_directory(const std::string& path, std::vector<std::string>& names) {
  std::wstring full;
  if (int rc = system_path(path.empty() ? "." : path, full); rc < 0) return rc;
  return list_full(full, names);
}

Host::Handle WindowsHost::open_directory(const std::string& path) {
  std::wstring full;
  if (int rc = system_path(path, full); rc < 0) return rc;
  HANDLE h = ::CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  HostFileInfo info;
  int rc = info_of(h, info);
  // A link, or a file, of the directory's name is no directory to write into.
  if (rc == 0 && (!info.is_directory || info.is_link)) rc = -ENOTDIR;
  if (rc < 0) {
    ::CloseHandle(h);
    return rc;
  }
  return keep(h, full);
}

int WindowsHost::stat_in(Handle directory, const std::string& name, HostFileInfo& info) {
  const std::wstring* held = directory_of(directory);
  if (!held) return -EBADF;
  std::wstring full;
  if (int rc = inside(*held, name, full); rc < 0) return rc;
  return stat_full(full, /*never_follow=*/true, info);
}

Host::Handle WindowsHost::open_in(Handle directory, const std::string& name, HostOpen how,
                                  HostFileInfo* opened) {
  const std::wstring* held = directory_of(directory);
  if (!held) return -EBADF;
  std::wstring full;
  if (int rc = inside(*held, name, full); rc < 0) return rc;
  if (how != HostOpen::create_hidden) return open_full(full, how, /*never_follow=*/true, opened);
  InterruptsHeld held_back;
  Handle h = open_full(full, how, /*never_follow=*/true, opened);
  if (h >= 0) set_interrupt_slot(InterruptSlot::temporary_output, full);
  return h;
}

int WindowsHost::remove_in(Handle directory, const std::string& name) {
  const std::wstring* held = directory_of(directory);
  if (!held) return -EBADF;
  std::wstring full;
  if (int rc = inside(*held, name, full); rc < 0) return rc;
  // A link (a reparse point) is deleted itself, not what it leads to.
  return ::DeleteFileW(full.c_str()) ? 0 : last_error();
}

int WindowsHost::list_in(Handle directory, std::vector<std::string>& names) {
  const std::wstring* held = directory_of(directory);
  if (!held) return -EBADF;
  return list_full(*held, names);
}

int WindowsHost::rename_in(Handle directory, const std::string& from, const std::string& to) {
  const std::wstring* held = directory_of(directory);
  if (!held) return -EBADF;
  std::wstring old_full, new_full;
  if (int rc = inside(*held, from, old_full); rc < 0) return rc;
  if (int rc = inside(*held, to, new_full); rc < 0) return rc;
  // An existing file of the new name is replaced as Windows replaces a document: the
  // new file takes the old one's attributes and access rules (its owner where this user
  // may set it), so that a private image stays private. A reparse point of the new name
  // is not followed: it is replaced itself, by the move below.
  DWORD attributes = ::GetFileAttributesW(new_full.c_str());
  bool plain_file = attributes != INVALID_FILE_ATTRIBUTES &&
                    !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  if (plain_file && ::ReplaceFileW(new_full.c_str(), old_full.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    // The old file's attributes, exactly: not the temporary file's hidden one, which not
    // every implementation of ReplaceFile drops.
    ::SetFileAttributesW(new_full.c_str(), attributes);
    return 0;
  }
  if (!::MoveFileExW(old_full.c_str(), new_full.c_str(), MOVEFILE_REPLACE_EXISTING))
    return last_error();
  // A new file is no longer the hidden temporary file it was written as.
  DWORD moved = ::GetFileAttributesW(new_full.c_str());
  if (moved != INVALID_FILE_ATTRIBUTES && (moved & FILE_ATTRIBUTE_HIDDEN))
    ::SetFileAttributesW(new_full.c_str(), moved & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  return 0;
}

std::string WindowsHost::name_key(std::string_view name) {
  std::string bytes(name);
  std::wstring wide;
  if (!to_wide(bytes, wide)) return bytes;
  std::u16string key = windows_upcase(std::u16string(wide.begin(), wide.end()));
  std::string out;
  out.reserve(key.size() * 2);
  for (char16_t unit : key) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

void WindowsHost::remove_at_interrupt(InterruptSlot slot, Handle directory,
                                      const std::string& name) {
  std::wstring full;
  if (!name.empty()) {
    const std::wstring* held = directory == kWorkingDirectory ? nullptr : directory_of(directory);
    int rc = held ? inside(*held, name, full) : system_path(name, full);
    if (rc < 0) full.clear();
  }
  set_interrupt_slot(slot, full);
}

int WindowsHost::run_program(const std::string& program, const std::vector<std::string>& args) {
  // Only a program named by its absolute path is started: CreateProcess would look for a
  // bare or relative name in the current directory first, where anyone who may write
  // there could have planted a "cmd.exe".
  std::wstring application;
  if (!to_wide(program, application) || !is_absolute_path(application)) return -ENOENT;
  // The program's path is quoted, so that one with blanks stays one word of the command.
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) line += " " + arg;
  std::wstring command;
  if (!to_wide(line, command)) return -ENOENT;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Its error stream goes nowhere: cmd.exe's own words ("File Not Found", in UTF-16 under
  // /U) are not the tools', which say themselves what matched nothing.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
  if (nowhere != INVALID_HANDLE_VALUE) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = nowhere;
  }
  PROCESS_INFORMATION process{};
  // The program is started under its own name only, never looked for along PATH or in
  // the current directory. It inherits the standard handles, the environment and the
  // current directory; none of the files the tools hold open is inheritable.
  if (!::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    int error = last_error();
    if (nowhere != INVALID_HANDLE_VALUE) ::CloseHandle(nowhere);
    return error;
  }
  if (nowhere != INVALID_HANDLE_VALUE) ::CloseHandle(nowhere);
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  return 0;
}

std::optional<std::string> WindowsHost::environment(const std::string& name) {
  std::string value(256, '\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableA(name.c_str(), value.data(),
                                        static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.assign(n, '\0');
  }
}

int WindowsHost::lock_working_directory(const std::function<void()>& while_waiting) {
  return lock_directory(".", while_waiting);
}

int WindowsHost::lock_directory(const std::string& path, const std::function<void()>& while_waiting) {
  if (listing_lock_) return 0;
  std::wstring full;
  if (int rc = system_path(path, full); rc < 0) return rc;
  HANDLE here = ::CreateFileW(full.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (here == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION about{};
  BOOL known = ::GetFileInformationByHandle(here, &about);
  int rc = known ? 0 : last_error();
  ::CloseHandle(here);
  if (rc < 0) return rc;
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"unspool-retrack-listing-%08lx-%08lx%08lx",
                static_cast<unsigned long>(about.dwVolumeSerialNumber),
                static_cast<unsigned long>(about.nFileIndexHigh),
                static_cast<unsigned long>(about.nFileIndexLow));
  // Seen by runs of every session where the system allows it, else by this session's.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (std::wstring(L"Global\\") + name).c_str());
  if (!mutex) mutex = ::CreateMutexW(nullptr, FALSE, (std::wstring(L"Local\\") + name).c_str());
  if (!mutex) return last_error();
  // A run that ended while holding it left it abandoned: this run has it then as well.
  // Held by another run: after about a second of waiting this is told, once.
  constexpr DWORD kFirstWait = 1000;  // milliseconds
  DWORD waited = ::WaitForSingleObject(mutex, kFirstWait);
  if (waited == WAIT_TIMEOUT) {
    if (while_waiting) while_waiting();
    waited = ::WaitForSingleObject(mutex, INFINITE);
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    rc = last_error();
    ::CloseHandle(mutex);
    return rc;
  }
  listing_lock_ = mutex;
  return 0;
}

void WindowsHost::unlock_working_directory() {
  if (!listing_lock_) return;
  ::ReleaseMutex(listing_lock_);
  ::CloseHandle(listing_lock_);
  listing_lock_ = nullptr;
}

std::string WindowsHost::error_text(int errno_value) {
  DWORD code = g_last_win32_error;
  if (code != 0 && errno_for(code) == errno_value) {
    char* text = nullptr;
    DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length != 0 && text) {
      std::string message(text, length);
      ::LocalFree(text);
      // The system's messages end in ".\r\n"; the line is ended by the caller.
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                  message.back() == ' ' || message.back() == '.'))
        message.pop_back();
      if (!message.empty()) return message;
    }
  }
  return std::strerror(errno_value);
}

std::string WindowsHost::owner_name(const std::string&) { return {}; }

int WindowsHost::write_output(const char* data, std::size_t n) {
  return write_all(STD_OUTPUT_HANDLE, data, n);
}

// The error stream's bytes are the ANSI code page's, as names are. A console is given
// them as its own characters (UTF-16, whatever its code page: an OEM page would show an
// accented letter as another one, or as "?"); a file or pipe gets the bytes as they are.
void WindowsHost::write_error(const char* data, std::size_t n) {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (n == 0 || err == nullptr || err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode)) {
    write_all(STD_ERROR_HANDLE, data, n);
    return;
  }
  int size = static_cast<int>(std::min<std::size_t>(n, 1u << 20));
  int units = ::MultiByteToWideChar(CP_ACP, 0, data, size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units <= 0 || ::MultiByteToWideChar(CP_ACP, 0, data, size, wide.data(), units) != units) {
    write_all(STD_ERROR_HANDLE, data, n);
    return;
  }
  const wchar_t* next = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD done = 0;
    if (!::WriteConsoleW(err, next, left, &done, nullptr) || done == 0) return;
    next += done;
    left -= done;
  }
}

bool WindowsHost::error_stream_is_utf8() { return ::GetACP() == CP_UTF8; }

bool WindowsHost::high_byte_is_text(unsigned char byte) {
  // A byte of the ANSI code page is text when it stands for a character there that is no
  // control (a lead byte of a double-byte page stands for none alone).
  char in = static_cast<char>(byte);
  wchar_t out = 0;
  if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) return false;
  return out >= 0xA0 || (out >= 0x20 && out < 0x7F);
}

bool WindowsHost::input_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool WindowsHost::output_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

bool WindowsHost::terminal_is_utf8() { return ::GetConsoleOutputCP() == CP_UTF8; }

bool WindowsHost::name_bytes_from_utf16(std::u16string_view text, std::string& bytes) {
  std::wstring wide(text.begin(), text.end());
  return to_bytes(wide.c_str(), bytes);
}

namespace {

// The console mode before the key prompt, for the control handler: a Ctrl-C or a closed
// window during the wait must not leave the console in the prompt's mode.
HANDLE g_prompt_input = nullptr;
DWORD g_saved_mode = 0;

BOOL WINAPI restore_mode(DWORD) {
  ::SetConsoleMode(g_prompt_input, g_saved_mode);
  return FALSE;  // the default handling (the end of the process) follows
}

// Keys that are only held with another key are not the answer by themselves.
bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
  }
}

}  // namespace

void WindowsHost::wait_for_key() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  bool have_mode = ::GetConsoleMode(input, &saved);
  if (have_mode) {
    g_prompt_input = input;
    g_saved_mode = saved;
    ::SetConsoleCtrlHandler(restore_mode, TRUE);
    // One key, not a line, and no echo; Ctrl-C still ends the program.
    ::SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
  }
  // A short pause, so that a key still held down from before is not taken as the answer,
  // then everything typed so far is discarded.
  ::Sleep(300);
  if (have_mode) {
    ::FlushConsoleInputBuffer(input);
    for (;;) {
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!::ReadConsoleInputW(input, &record, 1, &read)) break;
      if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !is_modifier(record.Event.KeyEvent.wVirtualKeyCode))
        break;
    }
    ::SetConsoleMode(input, saved);
    ::SetConsoleCtrlHandler(restore_mode, FALSE);
  } else {
    char key = 0;
    DWORD read = 0;
    ::ReadFile(input, &key, 1, &read, nullptr);
  }
}

Host& native_host() {
  static WindowsHost host;
  return host;
}

}  // namespace ti
