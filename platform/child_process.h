// A child process that runs a function of this program (a copy of the process
// at the moment it starts), and a pipe for one-byte messages between the two.
// Used where behaviour across processes has to be shown, such as the reader's
// named mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace ridgekit::platform {

// One-byte messages in one direction; both processes hold both ends until they close them.
class MessagePipe {
 public:
  MessagePipe();
  ~MessagePipe();
  MessagePipe(const MessagePipe&) = delete;
  MessagePipe& operator=(const MessagePipe&) = delete;

  bool valid() const { return fds_[0] >= 0; }
  bool send(char message);
  // The next message, or nullopt when none comes within timeoutMs or the pipe closed.
  std::optional<char> receive(uint32_t timeoutMs);

 private:
  int fds_[2] = {-1, -1};
};

class ChildProcess {
 public:
  // Starts the child, which runs body and ends with its result as exit status,
  // without running this process's exit handlers. Check started().
  explicit ChildProcess(const std::function<int()>& body);
  // Kills a child that has not been waited for, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit status once the child has ended (within timeoutMs), -1 when it was
  // killed by a signal, nullopt when it is still running.
  std::optional<int> wait(uint32_t timeoutMs);

 private:
  int pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace ridgekit::platform
