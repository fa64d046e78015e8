// Starting programs and opening documents for the runtime (see system.h).
//
// A program the runtime waits for (SpawnProgram) is its child and is reaped
// by whoever waits. A document's handler is never waited for, so it must not
// be our child at all: it is started by a short-lived intermediate process
// that ends at once and is reaped here, and the handler is adopted by the
// system. Nothing the runtime opens is left behind as an ended process, and
// no signal handling of the program is touched for it. The handler reads
// and writes /dev/null, not the runtime's terminal: what a browser says
// about itself is not the runtime's output. Between fork and exec only
// async-signal-safe calls run: the program's path and its argument vector
// are made before the first fork.
#include "platform/base/system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string out = dir && *dir ? dir : "/tmp";
  if (out.back() != '/') out += '/';
  return out;
}

std::string MakeTempFileName(std::string_view dir, std::string_view prefix) {
  std::string folder = dir.empty() ? TempDirectory() : std::string(dir);
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (folder.back() != '/') folder += '/';
  std::string head = folder + std::string(prefix.substr(0, 3));
  // The counter starts from the process id, so two processes rarely probe the
  // same names; O_EXCL settles any collision.
  static unsigned counter = unsigned(getpid()) & 0xFFFF;
  for (int tries = 0; tries < 0x10000; ++tries) {
    counter = (counter + 1) & 0xFFFF;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", counter);
    std::string name = head + hex + ".TMP";
    int fd = ::open(ResolvePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

bool MakePrivateFolder(const std::string& path) {
  if (path.empty() || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) return false;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 0777) == 0700 || ::chmod(path.c_str(), 0700) == 0;
}

std::string UserRuntimeDirectory() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run && MakePrivateFolder(run)) return std::string(run) + "/";
  const std::string own = TempDirectory() + "qmk-" + std::to_string(::geteuid());
  return MakePrivateFolder(own) ? own + "/" : std::string();
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(std::string_view name) {
  Release();
  const std::string dir = UserRuntimeDirectory();
  if (dir.empty()) return false;
  std::string path = dir + Cp1252ToUtf8(name) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor drops the flock
  fd_ = -1;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

namespace {

// Starts argv (UTF-8, as the system takes it).
int Spawn(std::vector<std::string> args) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  bool hasSeparator = args[0].find('/') != std::string::npos;
  pid_t pid = -1;
  int rc = hasSeparator ? posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                        : posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return rc == 0 ? int(pid) : -1;
}

// The program name is a file name like any other (found without regard to
// case); the arguments are texts for the program and only change encoding.
std::vector<std::string> SystemArguments(const std::vector<std::string>& words) {
  std::vector<std::string> args;
  for (size_t i = 0; i < words.size(); ++i) {
    bool file = i == 0 && words[0].find_first_of("/\\") != std::string::npos;
    args.push_back(file ? ResolvePath(words[i]) : Cp1252ToUtf8(words[i]));
  }
  return args;
}

// The file a program name runs: a name with a separator as it is, else the
// first executable of that name on PATH; "" when there is none.
std::string ProgramFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return file;
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

int WaitForChild(pid_t pid, int& status) {
  pid_t r;
  do r = ::waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  return int(r);
}

// Starts argv so that it is not our child (see the top of the file). The
// intermediate process writes the program's id into a close-on-exec pipe;
// the program writes its errno there only when exec fails, so the pipe
// holds one number when the program runs and two when it could not start.
int SpawnDetached(std::vector<std::string> args) {
  if (args.empty()) return -1;
  const std::string file = ProgramFile(args[0]);
  if (file.empty()) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return -1;
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::close(channel[0]);
    const pid_t program = ::fork();
    if (program == 0) {
      if (const int nothing = ::open("/dev/null", O_RDWR); nothing >= 0) {
        // The pipe keeps its descriptor even where the runtime had one of
        // the three closed and the pipe took its number.
        for (int fd = 0; fd <= 2; ++fd)
          if (fd != channel[1]) ::dup2(nothing, fd);
        if (nothing > 2) ::close(nothing);
      }
      ::execve(file.c_str(), argv.data(), environ);
      const int error = errno;
      (void)!::write(channel[1], &error, sizeof error);
      ::_exit(127);
    }
    const int id = int(program);
    (void)!::write(channel[1], &id, sizeof id);
    ::_exit(program < 0 ? 1 : 0);
  }
  ::close(channel[1]);
  int status = 0;
  const bool started = middle > 0 && WaitForChild(middle, status) == middle && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0;
  int words[2] = {-1, 0};
  size_t got = 0;
  while (got < sizeof words) {
    const ssize_t n = ::read(channel[0], reinterpret_cast<char*>(words) + got, sizeof words - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(channel[0]);
  return started && got == sizeof(int) ? words[0] : -1;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int SpawnProgram(std::string_view commandLine) {
  return Spawn(SystemArguments(SplitCommandLine(commandLine)));
}

int ProcessEndFd(int pid) {
#ifdef SYS_pidfd_open
  return int(syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
  (void)pid;
  return -1;
#endif
}

bool ProcessEnded(int pid, int& exitCode) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return false;
  exitCode = r < 0 ? -1 : ExitCodeOf(status);
  return true;
}

int WaitForProcess(int pid) {
  int status = 0;
  return WaitForChild(pid_t(pid), status) < 0 ? -1 : ExitCodeOf(status);
}

int OpenDocument(std::string_view document) {
  const char* handler = std::getenv("QMK_OPEN_COMMAND");
  // The handler's command is already in the system's encoding.
  std::vector<std::string> args = SplitCommandLine(handler && *handler ? handler : "xdg-open");
  std::string target(document);
  // A stored DOS path names a file; an address ("http:", "mailto:") goes as it is.
  bool isAddress = target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
  args.push_back(isAddress ? Cp1252ToUtf8(target) : ResolvePath(FullPath(target)));
  return SpawnDetached(std::move(args));
}

}  // namespace platform
