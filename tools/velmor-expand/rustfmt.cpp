/*
 * Pipes source text through an external rustfmt process and hands back either the formatted text
 * or a one-line reason for the failure. Three pipes carry the child's input, output and
 * complaints, and a single poll loop serves them all until each is closed. A descriptor of -1
 * means "closed" throughout, which is what ends the loop and lets cleanup run over ends already
 * closed. Only after the loop is the child waited for, and its exit status decides which result is
 * returned.
 */
#include "tools/velmor-expand/rustfmt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace velmor::expand_tool {
namespace {

// A pipe whose ends are not inherited by the child (it gets its own copies
// on 0, 1 and 2).
bool make_pipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

// Resets the caller's variable as well, so a second call does nothing and cannot close a
// descriptor number reused since.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The first line of rustfmt's complaint that says something.
std::string first_line(const std::string& text) {
  // Blank lines are passed over: "\n  \nerror: x\n" gives "error: x", and text with no other lines
  // gives an empty string.
  size_t start = 0;
  while (start < text.size()) {
    size_t eol = text.find('\n', start);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(start, eol - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    start = eol + 1;
  }
  return std::string();
}

}  // namespace

Formatted run_rustfmt(std::string_view source, std::string_view edition) {
  Formatted result;
  const char* configured = std::getenv("RUSTFMT");
  const std::string program = configured && *configured ? configured : "rustfmt";
  // A string_view need not end in a null byte, so the argument is copied; argv points into this
  // copy and into program, and both must outlive the spawn.
  const std::string edition_arg(edition);
  std::vector<char*> argv = {
      const_cast<char*>(program.c_str()), const_cast<char*>("--edition"), const_cast<char*>(edition_arg.c_str()),
      const_cast<char*>("--emit"),        const_cast<char*>("stdout"),    nullptr};

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
    result.why = std::string("cannot make a pipe: ") + std::strerror(errno);
    for (int* p : {in, out, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry close-on-exec, so they survive the exec while the
  // original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Our SIGPIPE is ignored while we write (below); rustfmt gets the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's ends must be closed here: while this process held a write end of out or err,
  // reading it would never reach end of file.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    result.why = spawned == ENOENT ? "`" + program + "` not found"
                                   : "cannot run `" + program + "`: " + std::strerror(spawned);
    close_fd(in[1]);
    close_fd(out[0]);
    close_fd(err[0]);
    return result;
  }

  // Feed the source and read both outputs at once, so that neither side
  // waits on a full pipe.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  // With in[1] non-blocking, a write takes what fits: of 100000 bytes, 65536 may go first and the
  // other 34464 after later polls.
  size_t written = 0;
  // Nothing to send, so the child gets end of file at once.
  if (source.empty()) close_fd(in[1]);
  std::string errors;
  char chunk[65536];
  while (in[1] >= 0 || out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t k = ::write(in[1], source.data() + written, source.size() - written);
        if (k > 0) written += static_cast<size_t>(k);
        // Any other error, such as EPIPE from a child that stopped reading, ends only the feeding;
        // its outputs are still drained.
        if ((k < 0 && errno != EAGAIN && errno != EINTR) || written == source.size()) close_fd(in[1]);
        continue;
      }
      const ssize_t k = ::read(fds[i].fd, chunk, sizeof chunk);
      if (k > 0) {
        (fds[i].fd == out[0] ? result.text : errors).append(chunk, static_cast<size_t>(k));
      } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_fd(fds[i].fd == out[0] ? out[0] : err[0]);
      }
    }
  }
  close_fd(in[1]);
  close_fd(out[0]);
  close_fd(err[0]);
  ::sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A zero exit status with no output counts as failure too.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.text.empty()) {
    result.ok = true;
    return result;
  }
  result.text.clear();
  // 127 is the conventional status when the exec fails only after the spawn has reported success.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    result.why = "cannot run `" + program + "`";
  } else {
    const std::string said = first_line(errors);
    result.why = "`" + program + "` failed" + (said.empty() ? std::string() : ": " + said);
  }
  return result;
}

}  // namespace velmor::expand_tool
