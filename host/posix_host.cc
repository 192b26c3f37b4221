// SPDX-License-Identifier: MIT
#include "host/posix_host.h"

#include "host/name_fold.h"
#include "host/native_host.h"
#include "host/posix_interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ti {
namespace {

// Writes everything, retrying after interruptions and short writes: 0, or -errno for
// the failure that stopped it.
int write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (done == 0) return -ENOSPC;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return 0;
}

void describe(const struct stat& st, HostFileInfo& info) {
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_plain_file = S_ISREG(st.st_mode);
  info.is_link = S_ISLNK(st.st_mode);
  info.owner_writable = (st.st_mode & S_IWUSR) != 0;
  // The user a run runs as does not change during the run: asked of the system once.
  static const uid_t user = ::geteuid();
  info.owned_by_user = st.st_uid == user;
  info.link_count = static_cast<std::uint64_t>(st.st_nlink);
  info.others_may_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  info.sticky = (st.st_mode & S_ISVTX) != 0;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint64_t>(st.st_uid);
  info.group = static_cast<std::uint64_t>(st.st_gid);
}

// Opens path relative to directory (AT_FDCWD: the current one). With no_follow a link
// as the last component is refused (ELOOP) whatever how asks for.
// opened, when given, receives the identity of the file opened.
int open_file_at(int directory, const std::string& path, HostOpen how, bool no_follow,
                 HostFileInfo* opened = nullptr) {
  int flags = O_CLOEXEC;
  switch (how) {
    case HostOpen::read_only: flags |= O_RDONLY; break;
    case HostOpen::read_write: flags |= O_RDWR; break;
    // An output name that is a link is refused rather than followed: a link in the
    // output directory must not lead the write to a file elsewhere.
    // An existing file is emptied only once it is known to be this user's and of one
    // name (below), so no O_TRUNC here.
    case HostOpen::create_truncate: flags |= O_WRONLY | O_CREAT | O_NOFOLLOW; break;
    case HostOpen::create_exclusive:
    case HostOpen::create_hidden: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case HostOpen::create_update: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
    case HostOpen::read_not_link: flags |= O_RDONLY | O_NOFOLLOW; break;
  }
  if (no_follow) flags |= O_NOFOLLOW;
  // Without waiting: opening a named pipe would otherwise block until another program
  // opens its other end. Regular files do not notice the flag.
  flags |= O_NONBLOCK;
  int fd;
  do {
    fd = ::openat(directory, path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  bool creates = how == HostOpen::create_truncate || how == HostOpen::create_update;
  if (fd < 0) {
    // A pipe that nobody reads, or a device without a driver, cannot take a file.
    if (errno == ENXIO && creates) return -EACCES;
    return -errno;
  }
  // O_CREAT | O_EXCL made this file now, never through a link: a plain file of this
  // user's, of one name and empty. Nothing needs checking; only its identity, if wanted.
  if (how == HostOpen::create_exclusive && !opened) return fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  if (!S_ISREG(st.st_mode)) {
    // A directory opens for reading on POSIX; as a file it is refused access, and so is
    // anything else that is not a plain file (a pipe, a device, a socket): reading one
    // could wait or run on for ever.
    ::close(fd);
    return S_ISDIR(st.st_mode) ? -EISDIR : -EACCES;
  }
  if (creates) {
    // A file of another user, or one with another name too (a hard link to a file
    // elsewhere), is not written through: its other names and its owner would keep
    // what this run writes.
    if (st.st_nlink > 1 || st.st_uid != ::geteuid()) {
      ::close(fd);
      return -EPERM;
    }
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      int error = errno;
      ::close(fd);
      return -error;
    }
    st.st_size = 0;
  }
  if (opened) describe(st, *opened);
  return fd;
}

// The names of an open directory stream, without "." and ".."; closes the stream.
int read_names(DIR* dir, std::vector<std::string>& names) {
  names.clear();
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return 0;
}

}  // namespace

// A write past the file-size limit (ulimit -f) must not end the run either: with SIGXFSZ
// ignored the write fails with EFBIG, which the run reports as the full disk it is.
// SIGINT, SIGTERM and SIGHUP take this run's temporary files with them (posix_interrupt.h).
PosixHost::PosixHost() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  install_interrupt_handlers();
}

PosixHost::~PosixHost() { unlock_working_directory(); }

int PosixHost::stat(const std::string& path, HostFileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -errno;
  describe(st, info);
  return 0;
}

int PosixHost::handle_info(Handle h, HostFileInfo& info) {
  struct stat st {};
  if (::fstat(h, &st) != 0) return -errno;
  describe(st, info);
  return 0;
}

Host::Handle PosixHost::open(const std::string& path, HostOpen how, HostFileInfo* opened) {
  return open_file_at(AT_FDCWD, path, how, /*no_follow=*/false, opened);
}

Host::Handle PosixHost::open_directory(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  // O_NOFOLLOW reports a link as ELOOP: here it is a name that is not a directory.
  return errno == ELOOP ? -ENOTDIR : -errno;
}

int PosixHost::stat_in(Handle directory, const std::string& name, HostFileInfo& info) {
  struct stat st {};
  if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  describe(st, info);
  return 0;
}

Host::Handle PosixHost::open_in(Handle directory, const std::string& name, HostOpen how,
                               HostFileInfo* opened) {
  if (how != HostOpen::create_hidden)
    return open_file_at(directory, name, how, /*no_follow=*/true, opened);
  InterruptsHeld held;
  Handle h = open_file_at(directory, name, how, /*no_follow=*/true, opened);
  if (h >= 0) set_interrupt_slot(InterruptSlot::temporary_output, directory, name);
  return h;
}

int PosixHost::list_in(Handle directory, std::vector<std::string>& names) {
  // The listing reads through a handle of its own, so that the held one keeps its place.
  int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  return read_names(dir, names);
}

int PosixHost::rename_in(Handle directory, const std::string& from, const std::string& to) {
  return ::renameat(directory, from.c_str(), directory, to.c_str()) == 0 ? 0 : -errno;
}

int PosixHost::remove_in(Handle directory, const std::string& name) {
  return ::unlinkat(directory, name.c_str(), 0) == 0 ? 0 : -errno;
}

int PosixHost::take_attributes(Handle h, const HostFileInfo& of) {
  // The owner and group first: a change of owner clears the set-user and set-group bits,
  // which the permissions then put back. Another owner needs the privilege to give files
  // away; without it the group alone is tried (a group of the user's own), and without
  // that the file stays this user's, with the permissions less those of the set-id bits
  // (a program of someone else's rights must not become one of this user's).
  bool same_owner = ::fchown(h, static_cast<uid_t>(of.owner), static_cast<gid_t>(of.group)) == 0;
  bool same_group = same_owner || ::fchown(h, static_cast<uid_t>(-1),
                                           static_cast<gid_t>(of.group)) == 0;
  mode_t mode = static_cast<mode_t>(of.permissions & 07777);
  if (!same_owner) mode &= static_cast<mode_t>(~S_ISUID);
  if (!same_group) mode &= static_cast<mode_t>(~S_ISGID);
  return ::fchmod(h, mode) == 0 ? 0 : -errno;
}

#if defined(__APPLE__)
std::string PosixHost::name_key(std::string_view name) { return mac_name_key(name); }
#endif

void PosixHost::remove_at_interrupt(InterruptSlot slot, Handle directory,
                                    const std::string& name) {
  set_interrupt_slot(slot, directory, name);
}

long PosixHost::read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) {
  for (;;) {
    ssize_t done = ::pread(h, buffer, n, static_cast<off_t>(offset));
    if (done >= 0) return static_cast<long>(done);
    if (errno != EINTR) return -errno;
  }
}

long PosixHost::write_at(Handle h, std::uint64_t offset, const char* data, std::size_t n) {
  std::size_t total = 0;
  while (total < n) {
    ssize_t done = ::pwrite(h, data + total, n - total, static_cast<off_t>(offset + total));
    if (done < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (done == 0) return -ENOSPC;
    total += static_cast<std::size_t>(done);
  }
  return static_cast<long>(total);
}

namespace {

// What copy_file_range answers when it cannot copy between these two files, although
// reading and writing them can: no such call (an old kernel), files on two file systems
// or on one that cannot (EXDEV, EINVAL, EOPNOTSUPP), a sandbox that forbids the call
// (EPERM), a handle it does not take (EBADF).
bool refuses_kernel_copy(int error) {
#if ENOTSUP != EOPNOTSUPP
  if (error == ENOTSUP) return true;
#endif
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
         error == EPERM || error == EBADF;
}

// The largest count asked of one copy, well inside what a system call and a long hold.
constexpr std::size_t kLargestCopy = std::size_t{1} << 30;
constexpr std::size_t kCopyBufferSize = 64 * 1024;

}  // namespace

long PosixHost::kernel_copy(Handle from, std::uint64_t from_offset, Handle to,
                            std::uint64_t to_offset, std::size_t n) {
#if defined(__linux__) || defined(__FreeBSD__)
  for (;;) {
    off_t in = static_cast<off_t>(from_offset);
    off_t out = static_cast<off_t>(to_offset);
    ssize_t done = ::copy_file_range(from, &in, to, &out, n, 0);
    if (done >= 0) return static_cast<long>(done);
    if (errno != EINTR) return -errno;
  }
#else
  (void)from, (void)from_offset, (void)to, (void)to_offset, (void)n;
  return -ENOSYS;
#endif
}

long PosixHost::copy_range(Handle from, std::uint64_t from_offset, Handle to,
                           std::uint64_t to_offset, std::size_t n) {
  n = std::min(n, kLargestCopy);
  if (n == 0) return 0;
  if (!kernel_copy_missing_) {
    long done = kernel_copy(from, from_offset, to, to_offset, n);
    // Nothing copied is the end of the file, or a file system that gives no bytes to the
    // kernel's copy although it has them: the read below tells the two apart.
    if (done > 0) return done;
    if (done < 0 && !refuses_kernel_copy(static_cast<int>(-done))) return done;
    if (done == -ENOSYS) kernel_copy_missing_ = true;
  }
  return copy_through_buffer(from, from_offset, to, to_offset, n);
}

long PosixHost::copy_through_buffer(Handle from, std::uint64_t from_offset, Handle to,
                                    std::uint64_t to_offset, std::size_t n) {
  if (!copy_buffer_) copy_buffer_ = std::make_unique<char[]>(kCopyBufferSize);
  long got = read_at(from, from_offset, copy_buffer_.get(), std::min(n, kCopyBufferSize));
  if (got <= 0) return got;
  long put = write_at(to, to_offset, copy_buffer_.get(), static_cast<std::size_t>(got));
  return put < 0 ? put : got;
}

long PosixHost::write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                                std::size_t count) {
  // pwritev takes at most IOV_MAX pieces, and may write fewer bytes than asked: the rest
  // follows from where it stopped.
  std::array<struct iovec, 512> pieces;
  std::size_t total = 0;
  std::size_t next = 0;     // the first slice not yet handed over whole
  std::size_t skip = 0;     // bytes of that slice written already
  while (next < count) {
    std::size_t used = 0;
    for (std::size_t i = next; i < count && used < pieces.size(); ++i) {
      std::size_t from = i == next ? skip : 0;
      if (slices[i].size == from) continue;
      pieces[used].iov_base = const_cast<char*>(slices[i].data + from);
      pieces[used].iov_len = slices[i].size - from;
      ++used;
    }
    if (used == 0) break;
    ssize_t done = ::pwritev(h, pieces.data(), static_cast<int>(used),
                             static_cast<off_t>(offset + total));
    if (done < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (done == 0) return -ENOSPC;
    total += static_cast<std::size_t>(done);
    std::size_t left = static_cast<std::size_t>(done);
    while (next < count && left >= slices[next].size - skip) {
      left -= slices[next].size - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return static_cast<long>(total);
}

int PosixHost::close(Handle h) { return ::close(h) == 0 ? 0 : -errno; }

int PosixHost::make_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -errno;
}

int PosixHost::remove_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : -errno;
}

int PosixHost::list_directory(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (!dir) return -errno;
  return read_names(dir, names);
}

int PosixHost::run_program(const std::string& program, const std::vector<std::string>& args) {
  // Only a program named by its absolute path is started: a bare or relative name would
  // be looked for along PATH or in the current directory, where anyone who may write
  // there could have planted a program of that name.
  if (program.empty() || program.front() != '/') return -ENOENT;
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The interpreter gets the default actions of SIGPIPE and SIGXFSZ back, which this
  // program ignores for itself.
  posix_spawnattr_t attributes;
  if (int rc = ::posix_spawnattr_init(&attributes); rc != 0) return -rc;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // Started directly, never through a shell: the arguments reach it as they are.
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (rc != 0) return -rc;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return 0;
}

std::optional<std::string> PosixHost::environment(const std::string& name) {
  // The first entry that begins with exactly NAME= counts.
  std::string prefix = name + "=";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) return std::string(*e + prefix.size());
  return std::nullopt;
}

// An advisory lock (flock) of the working directory itself: every run in this directory
// locks the same directory, runs elsewhere lock another one. The descriptor is opened
// close-on-exec, so an interpreter started meanwhile neither holds nor releases it.
//
// The lock is tried first without waiting. When another run holds it, the wait is a
// blocking flock that an interval timer interrupts (SIGALRM, caught without restarting
// the call) once a second until the first interruption has been told; the timer then
// stops and the wait goes on undisturbed. Should a tick come just before the flock
// blocks, the next one a second later still interrupts it.
namespace {
extern "C" void on_lock_alarm(int) {}
}  // namespace

int PosixHost::lock_working_directory(const std::function<void()>& while_waiting) {
  return lock_directory(".", while_waiting);
}

int PosixHost::lock_directory(const std::string& path, const std::function<void()>& while_waiting) {
  if (lock_fd_ >= 0) return 0;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EWOULDBLOCK) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  if (rc != 0) {
    struct sigaction quiet {}, previous_action {};
    quiet.sa_handler = on_lock_alarm;
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no SA_RESTART: the tick ends the flock with EINTR
    ::sigaction(SIGALRM, &quiet, &previous_action);
    sigset_t alarm_only, previous_mask;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm_only, &previous_mask);
    itimerval tick{}, previous_timer{}, off{};
    tick.it_value.tv_sec = 1;
    tick.it_interval.tv_sec = 1;
    ::setitimer(ITIMER_REAL, &tick, &previous_timer);
    bool told = false;
    int error = 0;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error = errno;
        break;
      }
      if (told) continue;
      told = true;
      ::setitimer(ITIMER_REAL, &off, nullptr);
      if (while_waiting) while_waiting();
    }
    ::setitimer(ITIMER_REAL, &previous_timer, nullptr);
    ::sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGALRM, &previous_action, nullptr);
    if (error) {
      ::close(fd);
      return -error;
    }
  }
  lock_fd_ = fd;
  return 0;
}

void PosixHost::unlock_working_directory() {
  if (lock_fd_ < 0) return;
  ::close(lock_fd_);  // releases the lock
  lock_fd_ = -1;
}

std::string PosixHost::error_text(int errno_value) { return std::strerror(errno_value); }

std::string PosixHost::owner_name(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(st.st_uid);  // a user without a name here
}

int PosixHost::write_output(const char* data, std::size_t n) {
  return write_all(STDOUT_FILENO, data, n);
}

void PosixHost::write_error(const char* data, std::size_t n) {
  write_all(STDERR_FILENO, data, n);  // nobody to tell of a failure here
}

bool PosixHost::input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool PosixHost::output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

// The terminal modes of the key prompt, for the signal handlers: the mode before the
// prompt, which the user's terminal must get back whenever the program leaves it (a
// Ctrl-C, a Ctrl-Z), and the prompt's own mode without echo and line editing, which it
// takes up again when it is continued.
termios g_saved_mode{};
termios g_key_mode{};

extern "C" void restore_mode_and_reraise(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Ctrl-Z: the terminal goes back to the shell in its own mode, the program stops as it
// would without a handler, and once continued it waits in the prompt's mode again. (A
// process group without a shell to continue it has its stop discarded by the system;
// the prompt then simply goes on.)
extern "C" void stop_with_mode_restored(int signal_number) {
  int saved_errno = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction own {};
  ::sigaction(signal_number, &stop, &own);
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  ::raise(signal_number);  // stopped here until continued
  ::sigprocmask(SIG_BLOCK, &this_signal, nullptr);
  ::sigaction(signal_number, &own, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_key_mode);
  errno = saved_errno;
}

// Continued after any stop (Ctrl-Z, or a stop signal from elsewhere): the shell has had
// the terminal in its own mode meanwhile.
extern "C" void take_up_key_mode(int) {
  int saved_errno = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_key_mode);
  errno = saved_errno;
}

struct PromptSignal {
  int number;
  void (*handler)(int);
};

constexpr PromptSignal kPromptSignals[] = {
    {SIGINT, restore_mode_and_reraise},  {SIGQUIT, restore_mode_and_reraise},
    {SIGTERM, restore_mode_and_reraise}, {SIGHUP, restore_mode_and_reraise},
    {SIGTSTP, stop_with_mode_restored},  {SIGCONT, take_up_key_mode},
};

}  // namespace

void PosixHost::wait_for_key() {
  termios saved {};
  bool have_mode = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  struct sigaction previous[std::size(kPromptSignals)] {};
  if (have_mode) {
    termios key_mode = saved;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    g_saved_mode = saved;
    g_key_mode = key_mode;
    for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = kPromptSignals[i].handler;
      sigemptyset(&action.sa_mask);
      ::sigaction(kPromptSignals[i].number, &action, &previous[i]);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
  }
  // A short pause, so that a key still held down from before is not taken as the answer,
  // then everything typed so far is discarded.
  timespec pause{0, 300 * 1000 * 1000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (have_mode) {
    // With the signals held back meanwhile, so that a late Ctrl-Z or continue cannot
    // put the prompt's mode back after the user's mode is restored.
    sigset_t prompt_signals, before;
    sigemptyset(&prompt_signals);
    for (const PromptSignal& s : kPromptSignals) sigaddset(&prompt_signals, s.number);
    ::sigprocmask(SIG_BLOCK, &prompt_signals, &before);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
      ::sigaction(kPromptSignals[i].number, &previous[i], nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }
}

Host& native_host() {
  static PosixHost host;
  return host;
}

}  // namespace ti
