// SPDX-License-Identifier: MIT
// The key prompt on a pseudo-terminal: after a failure report, with standard input and
// output both on the terminal, "Hit any key to return to system", keys typed before it
// discarded, one key read without echo and without a line end, the terminal's mode
// restored, and the same mode again after a suspend (Ctrl-Z) and a continue.
//
// The program runs unspool on a listed image that is a directory, so it fails with a
// report. It runs as a job under a stand-in for an interactive shell: the child of forkpty
// leads the terminal's session, waits for the test's word to start, starts the program in
// a process group of its own made the terminal's foreground group, and reports each
// change of the program's state (stopped, continued, exited) through a pipe. A process
// group with a parent in its own session is not orphaned, so Ctrl-Z really stops it, as
// under a shell.
//
// Every wait is for a state the test can see: bytes on the terminal, the terminal's
// mode and its input queue as the test's own descriptor of the terminal shows them, and
// the shell's reports. Each is polled with a bound, only so that a broken program cannot
// hang the suite.
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): the key prompt is
// driven on a pseudo-terminal (forkpty) under a stand-in shell.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#if defined(__APPLE__)
#include <util.h>  // forkpty
#else
#include <pty.h>
#endif
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

extern char** environ;

namespace ti::testing {
namespace {

const std::string kPromptText = "Hit any key to return to system";

// What the stand-in shell reports about the program, one fixed-size record a write.
struct JobEvent {
  enum Kind : int { started, stopped, continued, exited } kind;
  int value;  // started: the program's pid; exited: its exit status, -1 after a signal
};

enum class Input { terminal, null_device };

class KeyPrompt : public ::testing::Test {
 protected:
  // Forks the terminal's session; the shell starts the program only on go(), so that keys
  // can be typed before the program runs.
  void start(Input input) {
    std::filesystem::create_directories(scratch_ / "X.V9");
    program_ = unspool_binary();
    directory_ = scratch_.path();
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "COMSPEC=", 8) != 0) environment_.push_back(*e);
    environment_.push_back(nullptr);
    ASSERT_EQ(::pipe(go_pipe_), 0);
    ASSERT_EQ(::pipe(event_pipe_), 0);

    shell_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(shell_, 0) << "forkpty failed";
    if (shell_ == 0) run_shell(input);

    ::close(go_pipe_[0]);
    go_pipe_[0] = -1;
    ::close(event_pipe_[1]);
    event_pipe_[1] = -1;
    // The test's own descriptor of the terminal, to look at its mode and input queue.
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0) << "cannot open the terminal " << ptsname(master_);
  }

  // The stand-in shell, in the child of forkpty.
  [[noreturn]] void run_shell(Input input) {
    ::close(go_pipe_[1]);
    ::close(event_pipe_[0]);
    char word = 0;
    while (::read(go_pipe_[0], &word, 1) < 0 && errno == EINTR) {
    }
    pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);  // a background group may not take the terminal otherwise
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      if (::chdir(directory_.c_str()) != 0) _exit(126);
      if (input == Input::null_device) ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
      ::close(event_pipe_[1]);
      char* argv[] = {program_.data(), const_cast<char*>("x"), nullptr};
      ::execve(program_.c_str(), argv, environment_.data());
      _exit(127);
    }
    ::setpgid(job, job);
    report({JobEvent::started, job});
    for (;;) {
      int status = 0;
      if (::waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) {
        if (errno == EINTR) continue;
        _exit(1);
      }
      if (WIFSTOPPED(status)) {
        report({JobEvent::stopped, WSTOPSIG(status)});
      } else if (WIFCONTINUED(status)) {
        report({JobEvent::continued, 0});
      } else {
        report({JobEvent::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1});
        _exit(0);
      }
    }
  }

  void report(JobEvent event) {
    ssize_t written = ::write(event_pipe_[1], &event, sizeof event);
    if (written != static_cast<ssize_t>(sizeof event)) _exit(1);
  }

  void go() { ASSERT_EQ(::write(go_pipe_[1], "g", 1), 1); }

  ~KeyPrompt() override {
    if (job_ > 0 && !exited()) ::kill(job_, SIGKILL);
    if (shell_ > 0) {
      ::kill(shell_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, go_pipe_[0], go_pipe_[1], event_pipe_[0], event_pipe_[1]})
      if (fd >= 0) ::close(fd);
  }

  // One round: what the terminal and the shell have to say, waiting up to 50 ms.
  void pump() {
    pollfd fds[] = {{master_, POLLIN, 0}, {event_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) return;
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[1].revents & POLLIN) {
      JobEvent events[16];
      ssize_t n = ::read(event_pipe_[0], events, sizeof events);
      for (ssize_t i = 0; n > 0 && i < n / static_cast<ssize_t>(sizeof(JobEvent)); ++i) {
        if (events[i].kind == JobEvent::started) job_ = events[i].value;
        if (events[i].kind == JobEvent::exited) status_ = events[i].value;
        events_.push_back(events[i].kind);
      }
    }
  }

  // Pumps until the state holds; false when the bound ran out first.
  bool wait_until(const std::function<bool()>& state) {
    for (int i = 0; i < kRounds; ++i) {
      if (state()) return true;
      pump();
    }
    return state();
  }

  bool exited() const { return !events_.empty() && events_.back() == JobEvent::exited; }
  bool last_event_is(JobEvent::Kind kind) const {
    return !events_.empty() && events_.back() == kind;
  }
  bool prompt_shown() const { return output_.find(kPromptText) != std::string::npos; }

  termios mode() const {
    termios mode{};
    EXPECT_EQ(::tcgetattr(slave_, &mode), 0);
    return mode;
  }
  bool in_key_mode() const {
    termios m = mode();
    return !(m.c_lflag & ECHO) && !(m.c_lflag & ICANON);
  }
  bool in_line_mode() const {
    termios m = mode();
    return (m.c_lflag & ECHO) && (m.c_lflag & ICANON);
  }
  // Bytes typed and not yet read. In line mode only whole lines count, so this is looked
  // at only in the prompt's mode.
  int keys_queued() const {
    int n = -1;
    EXPECT_EQ(::ioctl(slave_, FIONREAD, &n), 0);
    return n;
  }

  // Types a key before the program starts and sees the terminal echo it: it is then in
  // the terminal's input queue when the program comes to its prompt.
  void type_ahead_and_go() {
    ASSERT_EQ(::write(master_, "@", 1), 1);
    ASSERT_TRUE(wait_until([&] { return output_.find('@') != std::string::npos; })) << output_;
    go();
  }

  // The program waits for its key: the prompt is shown, the terminal is in the prompt's
  // mode, and the key typed ahead is gone from the queue (discarded, as the program has
  // not ended).
  void wait_for_the_wait() {
    ASSERT_TRUE(wait_until([&] { return prompt_shown() || exited(); })) << output_;
    ASSERT_TRUE(prompt_shown()) << "ended before the prompt: " << output_;
    ASSERT_TRUE(wait_until([&] { return exited() || (in_key_mode() && keys_queued() == 0); }))
        << "the prompt's mode, or the key typed ahead still queued";
    ASSERT_FALSE(exited()) << "the key typed ahead ended the wait";
  }

  // Types one key, with no line end, and waits for the end of the program.
  void answer_with_one_key() {
    ASSERT_EQ(::write(master_, "k", 1), 1);
    ASSERT_TRUE(wait_until([&] { return exited(); })) << "one key did not end the wait";
  }

  // After the end: the key typed was the one read (nothing is left in the queue), and
  // the prompt is followed by the line end alone (CR LF, or CR CR LF by the terminal's
  // own output translation): a key echoed during the wait would stand before it.
  void expect_one_key_read_without_echo() {
    termios look = mode();
    cfmakeraw(&look);
    look.c_cc[VMIN] = 0;
    look.c_cc[VTIME] = 0;
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &look), 0);
    char left = 0;
    EXPECT_EQ(::read(slave_, &left, 1), 0) << "a key left unread: " << left;
    finish_output();
    ASSERT_TRUE(prompt_shown()) << output_;
    std::string rest = output_.substr(output_.find(kPromptText) + kPromptText.size());
    rest = rest.substr(0, rest.find('\n') + 1);
    EXPECT_TRUE(rest == "\r\n" || rest == "\r\r\n") << ::testing::PrintToString(rest);
  }

  // Once the program and the shell have ended: everything they wrote, up to the end of
  // the terminal (EIO once the test's own descriptor is closed too).
  void finish_output() {
    ::waitpid(shell_, nullptr, 0);
    shell_ = -1;
    ::close(slave_);
    slave_ = -1;
    for (;;) {
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  ScratchDir scratch_;
  std::string program_;
  std::string directory_;
  std::vector<char*> environment_;
  int go_pipe_[2] = {-1, -1};
  int event_pipe_[2] = {-1, -1};
  int master_ = -1;
  int slave_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  int status_ = -2;
  std::vector<JobEvent::Kind> events_;
  std::string output_;
  static constexpr int kRounds = 600;
};

TEST_F(KeyPrompt, WaitsForAKeyAfterTheReport) {
  ASSERT_NO_FATAL_FAILURE(start(Input::terminal));
  ASSERT_NO_FATAL_FAILURE(type_ahead_and_go());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  EXPECT_NE(output_.find("Path/File access error in line 0 of module UNSPOOL  at address "),
            std::string::npos)
      << output_;
  EXPECT_LT(output_.find("at address "), output_.find(kPromptText));
  ASSERT_NO_FATAL_FAILURE(answer_with_one_key());
  EXPECT_EQ(status_, 1);
  // The terminal's mode is restored.
  EXPECT_TRUE(in_line_mode());
  ASSERT_NO_FATAL_FAILURE(expect_one_key_read_without_echo());
}

// A key typed before the prompt appeared is discarded: the program goes on waiting and
// takes the key typed after it.
TEST_F(KeyPrompt, AKeyTypedAheadDoesNotEndTheWait) {
  ASSERT_NO_FATAL_FAILURE(start(Input::terminal));
  ASSERT_NO_FATAL_FAILURE(type_ahead_and_go());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  EXPECT_FALSE(exited());
  ASSERT_NO_FATAL_FAILURE(answer_with_one_key());
  EXPECT_EQ(status_, 1);
  ASSERT_NO_FATAL_FAILURE(expect_one_key_read_without_echo());
}

// Ctrl-Z during the wait gives the terminal back in its own mode while the program is
// stopped; continued (as by `fg`), the prompt is in its no-echo, one-key mode again.
TEST_F(KeyPrompt, TakesUpItsModeAgainAfterASuspend) {
  ASSERT_NO_FATAL_FAILURE(start(Input::terminal));
  ASSERT_NO_FATAL_FAILURE(type_ahead_and_go());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());

  ASSERT_EQ(::write(master_, "\x1A", 1), 1);  // Ctrl-Z: SIGTSTP to the foreground group
  ASSERT_TRUE(wait_until([&] { return last_event_is(JobEvent::stopped) || exited(); }));
  ASSERT_TRUE(last_event_is(JobEvent::stopped)) << "Ctrl-Z did not stop the program";
  EXPECT_TRUE(in_line_mode()) << "stopped with the terminal in the prompt's mode";

  ASSERT_EQ(::kill(job_, SIGCONT), 0);
  ASSERT_TRUE(wait_until([&] { return last_event_is(JobEvent::continued) || exited(); }));
  ASSERT_TRUE(last_event_is(JobEvent::continued));
  ASSERT_TRUE(wait_until([&] { return in_key_mode() || exited(); }));
  ASSERT_TRUE(in_key_mode()) << "continued in the terminal's normal mode";

  ASSERT_NO_FATAL_FAILURE(answer_with_one_key());
  EXPECT_EQ(status_, 1);
  EXPECT_TRUE(in_line_mode());
  ASSERT_NO_FATAL_FAILURE(expect_one_key_read_without_echo());
}

// A run waiting at its key prompt holds no lock of its directory, so that other runs
// there go on: the test takes the lock itself, without waiting.
TEST_F(KeyPrompt, HoldsNoLockOfTheDirectoryWhileItWaits) {
  ASSERT_NO_FATAL_FAILURE(start(Input::terminal));
  ASSERT_NO_FATAL_FAILURE(type_ahead_and_go());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  int directory = ::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  EXPECT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0) << "the waiting run holds the lock";
  ::close(directory);
  ASSERT_NO_FATAL_FAILURE(answer_with_one_key());
  EXPECT_EQ(status_, 1);
}

TEST_F(KeyPrompt, IsSkippedWhenInputIsRedirected) {
  ASSERT_NO_FATAL_FAILURE(start(Input::null_device));
  ASSERT_NO_FATAL_FAILURE(go());
  ASSERT_TRUE(wait_until([&] { return exited(); }));
  EXPECT_EQ(status_, 1);
  ASSERT_NO_FATAL_FAILURE(finish_output());
  EXPECT_NE(output_.find("Path/File access error in line 0 of module UNSPOOL"), std::string::npos)
      << output_;
  EXPECT_EQ(output_.find(kPromptText), std::string::npos) << output_;
}

}  // namespace
}  // namespace ti::testing
