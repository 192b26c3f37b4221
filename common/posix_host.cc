#include "common/posix_host.h"

#include "common/native_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ti {
namespace {

// Writes everything, retrying after interruptions and short writes.
void write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;  // console output is not checked
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
}

}  // namespace

int PosixHost::stat(const std::string& path, HostFileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -errno;
  info.is_directory = S_ISDIR(st.st_mode);
  info.owner_writable = (st.st_mode & S_IWUSR) != 0;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

Host::Handle PosixHost::open(const std::string& path, HostOpen how) {
  int flags = O_CLOEXEC;
  switch (how) {
    case HostOpen::read_only: flags |= O_RDONLY; break;
    case HostOpen::read_write: flags |= O_RDWR; break;
    // An output name that is a link is refused rather than followed: a link in the
    // output directory must not lead the write to a file elsewhere.
    case HostOpen::create_truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    case HostOpen::create_exclusive: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  // Without waiting: opening a named pipe would otherwise block until another program
  // opens its other end. Regular files do not notice the flag.
  flags |= O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A pipe that nobody reads, or a device without a driver, cannot take a file.
    if (errno == ENXIO && how == HostOpen::create_truncate) return -EACCES;
    return -errno;
  }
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
  return fd;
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
  names.clear();
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return 0;
}

int PosixHost::run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Started directly, never through a shell: the arguments reach it as they are.
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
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

void PosixHost::write_output(const char* data, std::size_t n) { write_all(STDOUT_FILENO, data, n); }

void PosixHost::write_error(const char* data, std::size_t n) { write_all(STDERR_FILENO, data, n); }

bool PosixHost::input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool PosixHost::output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

// The terminal mode before the key prompt, for the signal handler: a Ctrl-C during the
// wait must not leave the user's terminal without echo.
termios g_saved_mode{};

extern "C" void restore_mode_and_reraise(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

}  // namespace

void PosixHost::wait_for_key() {
  termios saved {};
  bool have_mode = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  struct sigaction previous[std::size(kEndingSignals)] {};
  if (have_mode) {
    g_saved_mode = saved;
    struct sigaction restore {};
    restore.sa_handler = restore_mode_and_reraise;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &restore, &previous[i]);
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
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
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
}

Host& native_host() {
  static PosixHost host;
  return host;
}

}  // namespace ti
