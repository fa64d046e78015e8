/*
 * Starts a program with its standard input and output on pipes and collects the output through a
 * wait source of the window system's loop. The source's callback appends each read to output_; on
 * end of file or a read error it sets ended_ and removes itself. Output therefore grows only while
 * WaitForLine or Finish pump through PumpOnce. Finish closes the input, pumps until the output
 * ends, then reaps the process with waitpid; the destructor calls it.
 */
#include "platform/testing/child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/win/message.h"

extern char** environ;

namespace zettest {

Child::Child(const std::vector<std::string>& argv) {
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies at descriptors 0 and
  // 1 do not carry the flag, so the child keeps those.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so end of file arrives on out_ once the child and its
  // descendants close their output.
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  if (failed) {
    pid_ = -1;
    ended_ = true;
    return;
  }
  // The callback captures this; Child cannot be copied and its destructor removes the source.
  source_ = win::AddWaitSource(out_, [this] {
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n > 0) return output_.append(buffer, size_t(n)), void();
    ended_ = true;
    win::RemoveWaitSource(source_);
    source_ = 0;
  });
}

Child::~Child() {
  try {
    Finish();
  } catch (...) {
  }
  if (source_) win::RemoveWaitSource(source_);
  if (out_ >= 0) close(out_);
}

void Child::PumpOnce() {
  win::MSG msg;
  if (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::ProcessMessage(msg);
  else win::WaitForWork();
}

bool Child::WaitForLine(const std::string& prefix) {
  for (;;) {
    for (size_t at = 0; at < output_.size();) {
      const size_t end = output_.find('\n', at);
      if (end == std::string::npos) break;
      // Only lines ended by a newline are checked; a partial last line waits for more output.
      if (output_.compare(at, prefix.size(), prefix) == 0) return true;
      at = end + 1;
    }
    if (ended_) return false;
    PumpOnce();
  }
}

void Child::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

int Child::Finish() {
  CloseInput();
  while (!ended_) PumpOnce();
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    // A child ended by a signal answers -1.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  return exitCode_;
}

ChildRun RunChild(const std::vector<std::string>& argv) {
  Child child(argv);
  const int code = child.Finish();
  return {code, child.Output()};
}

}  // namespace zettest
