// What the runtime asks of the system besides files, checked on the real
// system: temporary names, the single-instance lock, command lines, started
// programs and their ends, and documents handed to a handler that is never
// left behind as our child and never talks into our terminal.
#include "platform/base/system.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/testing/patience.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct SystemTest : ::testing::Test {
  fs::path dir;
  // The folders the tests point the environment to are given back.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  void SetUp() override {
    dir = platform::testing::MakeTempFolder("qmk_system");
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved)
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    fs::remove_all(dir);
  }
};

TEST_F(SystemTest, TempNamesAreNewFilesWithTheShortPrefix) {
  std::string a = platform::MakeTempFileName(dir.string(), "qmkxyz");
  std::string b = platform::MakeTempFileName(dir.string(), "qmkxyz");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::exists(a));
  std::string name = fs::path(a).filename().string();
  EXPECT_EQ(name.substr(0, 3), "qmk");
  EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
  EXPECT_EQ(platform::MakeTempFileName((dir / "missing").string(), "qmk"), "");
}

TEST_F(SystemTest, OnlyOneHolderOfAnInstanceLock) {
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  platform::InstanceLock first, second;
  EXPECT_TRUE(first.Acquire("qmkrun32"));
  EXPECT_FALSE(second.Acquire("qmkrun32"));
  EXPECT_TRUE(second.Acquire("other"));
  first.Release();
  platform::InstanceLock third;
  EXPECT_TRUE(third.Acquire("qmkrun32"));
  // Another process sees the lock too.
  int pid = platform::SpawnProgram("flock -n " + (dir / "qmkrun32.lock").string() + " true");
  ASSERT_GT(pid, 0);
  EXPECT_NE(platform::WaitForProcess(pid), 0);
}

// The runtime folder of two users (two values of XDG_RUNTIME_DIR) holds a
// lock each; without XDG_RUNTIME_DIR each user has a private folder of his
// own in the temporary folder, so a lock there is no other user's.
TEST_F(SystemTest, EachUserHoldsTheInstanceLockInHisOwnRuntimeFolder) {
  const fs::path one = dir / "eins", two = dir / "zwei";
  fs::create_directories(one);
  fs::create_directories(two);
  platform::InstanceLock first, second;
  setenv("XDG_RUNTIME_DIR", one.c_str(), 1);
  ASSERT_TRUE(first.Acquire("qmkrun32"));
  setenv("XDG_RUNTIME_DIR", two.c_str(), 1);
  EXPECT_TRUE(second.Acquire("qmkrun32"));
  second.Release();

  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.c_str(), 1);
  const fs::path own = dir / ("qmk-" + std::to_string(geteuid()));
  EXPECT_EQ(platform::UserRuntimeDirectory(), own.string() + "/");
  ASSERT_TRUE(second.Acquire("qmkrun32"));
  EXPECT_TRUE(fs::exists(own / "qmkrun32.lock"));
  EXPECT_FALSE(fs::exists(dir / "qmkrun32.lock")) << "nothing in the folder that every user shares";
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  if (geteuid() == 0) {
    // Another user starts beside us while we hold our lock.
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    const pid_t pid = fork();
    if (pid == 0) {
      platform::InstanceLock theirs;
      _exit(setgid(65534) == 0 && setuid(65534) == 0 && theirs.Acquire("qmkrun32") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's program starts";
    EXPECT_TRUE(fs::exists(dir / "qmk-65534" / "qmkrun32.lock"));
  }
}

// A private folder is made with mode 0700, a folder of our own with wider
// rights is narrowed; a link, a file and a folder of another owner are
// refused and left as they are, and the runtime folder then is not used.
TEST_F(SystemTest, APrivateFolderIsTheUsersOwnWithModeSevenHundred) {
  const fs::path made = dir / "neu", open = dir / "offen", file = dir / "datei", link = dir / "verweis";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  std::ofstream(file) << "x";
  fs::create_directory_symlink(open, link);
  const struct {
    fs::path path;
    bool usable;
  } cases[] = {{made, true}, {open, true}, {file, false}, {link, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::MakePrivateFolder(c.path.string()), c.usable) << c.path;
    if (c.usable) {
      EXPECT_EQ(fs::status(c.path).permissions() & fs::perms::all, fs::perms::owner_all) << c.path;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(file));
  if (geteuid() == 0) {
    const fs::path theirs = dir / "fremd";
    fs::create_directories(theirs);
    fs::permissions(theirs, fs::perms::all);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::MakePrivateFolder(theirs.string()));
    EXPECT_EQ(fs::status(theirs).permissions() & fs::perms::all, fs::perms::all) << "left as it is";
    setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EQ(platform::UserRuntimeDirectory(), (dir / ("qmk-" + std::to_string(geteuid()))).string() + "/");
    fs::remove(dir / ("qmk-" + std::to_string(geteuid())));
  }
  // A link where the folder of our own should be is refused, so no lock.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.c_str(), 1);
  fs::create_directory_symlink(open, dir / ("qmk-" + std::to_string(geteuid())));
  platform::InstanceLock lock;
  EXPECT_FALSE(lock.Acquire("qmkrun32"));
  EXPECT_EQ(platform::UserRuntimeDirectory(), "");
}

TEST_F(SystemTest, CommandLinesSplitAtBlanksOutsideQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::SplitCommandLine("a  b\tc"), (V{"a", "b", "c"}));
  EXPECT_EQ(platform::SplitCommandLine("prog \"two words\" \"\""), (V{"prog", "two words", ""}));
  EXPECT_EQ(platform::SplitCommandLine("   "), V{});
}

TEST_F(SystemTest, SpawnedProgramsReportTheirExitCode) {
  int pid = platform::SpawnProgram("sh -c \"exit 3\"");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitForProcess(pid), 3);
  EXPECT_EQ(platform::SpawnProgram("no-such-program-qmk"), -1);
  EXPECT_EQ(platform::SpawnProgram(""), -1);
}

TEST_F(SystemTest, TheEndDescriptorBecomesReadableWhenTheProcessEnds) {
  int pid = platform::SpawnProgram("sleep 30");
  ASSERT_GT(pid, 0);
  int fd = platform::ProcessEndFd(pid);
  ASSERT_GE(fd, 0);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);  // still running
  kill(pid, SIGTERM);
  EXPECT_EQ(poll(&p, 1, 10000), 1);
  int code = 0;
  EXPECT_TRUE(platform::ProcessEnded(pid, code));
  EXPECT_EQ(code, 128 + SIGTERM);
  close(fd);
}

// The handler gets the file found without regard to case, and it is not a
// child of ours: when it has ended there is nothing left to reap, whether it
// ran or could not start.
TEST_F(SystemTest, DocumentsOpenWithTheConfiguredHandlerThatLeavesNoChildBehind) {
  fs::path out = dir / "opened.txt";
  fs::path script = dir / "handler.sh";
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" > " << out.string() << ".part && mv " << out.string()
                        << ".part " << out.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(dir / "REPORT.HTM") << "x";
  setenv("QMK_OPEN_COMMAND", script.c_str(), 1);
  int pid = platform::OpenDocument((dir / "report.htm").string());
  ASSERT_GT(pid, 0);
  zettest::WaitUntil([&] { return fs::exists(out); }, std::chrono::seconds(10));
  std::string seen;
  std::getline(std::ifstream(out), seen);
  EXPECT_EQ(seen, (dir / "REPORT.HTM").string());  // found without regard to case
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // no child at all, running or ended
  EXPECT_EQ(errno, ECHILD);

  setenv("QMK_OPEN_COMMAND", (dir / "no-such-handler").c_str(), 1);
  EXPECT_EQ(platform::OpenDocument((dir / "report.htm").string()), -1);
  setenv("QMK_OPEN_COMMAND", "no-such-handler-qmk", 1);
  EXPECT_EQ(platform::OpenDocument((dir / "report.htm").string()), -1);
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  unsetenv("QMK_OPEN_COMMAND");
}

// A handler that talks (a browser started as root, say) says it to
// /dev/null: neither the runtime's output nor its error output gets a word,
// and the handler finds no input waiting.
TEST_F(SystemTest, AHandlersOwnOutputStaysOutOfTheRuntimesTerminal) {
  fs::path out = dir / "read.txt";
  fs::path script = dir / "talker.sh";
  std::ofstream(script) << "#!/bin/sh\necho said >&1\necho complained >&2\nread line; echo \"[$line]\" > "
                        << out.string() << ".part && mv " << out.string() << ".part " << out.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(dir / "page.htm") << "x";
  setenv("QMK_OPEN_COMMAND", script.c_str(), 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int pid = platform::OpenDocument((dir / "page.htm").string());
  zettest::WaitUntil([&] { return fs::exists(out); }, std::chrono::seconds(10));
  const std::string said = testing::internal::GetCapturedStdout();
  const std::string complained = testing::internal::GetCapturedStderr();
  unsetenv("QMK_OPEN_COMMAND");
  ASSERT_GT(pid, 0);
  std::string read;
  std::getline(std::ifstream(out), read);
  EXPECT_EQ(read, "[]");
  EXPECT_EQ(said, "");
  EXPECT_EQ(complained, "");
}

}  // namespace
