/*
 * Wraps fork and a pipe so code can run in a copy of this process and exchange single bytes with
 * it. The child inherits both pipe ends, so either side can send to the other. ChildProcess polls
 * waitpid until a deadline and caches the exit status, so later waits return it at once; the
 * destructor kills and reaps a child never waited for.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace ridgekit::platform {

MessagePipe::MessagePipe() {
  // On failure both ends become -1, which valid() reports.
  if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

MessagePipe::~MessagePipe() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

bool MessagePipe::send(char message) {
  for (;;) {
    const ssize_t n = ::write(fds_[1], &message, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

std::optional<char> MessagePipe::receive(uint32_t timeoutMs) {
  pollfd p{fds_[0], POLLIN, 0};
  int ready = 0;
  // An interrupted poll restarts with the full timeout.
  while ((ready = ::poll(&p, 1, static_cast<int>(timeoutMs))) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return std::nullopt;
  char message = 0;
  ssize_t n = 0;
  while ((n = ::read(fds_[0], &message, 1)) < 0 && errno == EINTR) {
  }
  // A read of 0 bytes means every write end is closed.
  if (n != 1) return std::nullopt;
  return message;
}

ChildProcess::ChildProcess(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // pid 0 is the child, which never leaves this block. A failed fork leaves pid -1, so started()
  // is false.
  if (pid == 0) {
    const int status = body();
    ::_exit(status);
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::optional<int> ChildProcess::wait(uint32_t timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  if (reaped_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace ridgekit::platform
