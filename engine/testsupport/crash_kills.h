// What the crash tests share: how many writers they kill, a writer run in a
// child and killed a random moment after it reported a marker, an operation
// killed before a given change to a file, and the reopen killed before each
// of its changes to a file in turn.
//
// A writer reports its progress as lines on a pipe; whatever it wrote before
// the kill reaches the test, so the test knows which operations returned
// and which began. A kill keeps every write the process made: writers need
// no syncs. The kills at a change go through platform::InjectCrashAtChange,
// which tears a write that crosses a page boundary there, as a kill leaves
// it.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "engine/testsupport/child_process.h"
#include "platform/files.h"

namespace zettest {

// ZET_CRASH_KILLS, or defaultKills when it is not set (or not a count).
inline int CrashKillCount(int defaultKills) {
  const char* text = std::getenv("ZET_CRASH_KILLS");
  const int kills = text ? std::atoi(text) : 0;
  return kills > 0 ? kills : defaultKills;
}

// One line of a writer's report; a writer that cannot write it ends with 2.
inline void ReportLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) != ssize_t(text.size())) _exit(2);
}

// Runs writer(fd) in a child (it must never return) and kills it (SIGKILL)
// a random moment of up to maxDelayUs after its report holds marker; the
// writer must not end by itself. Answers everything it reported.
template <typename Writer>
std::string RunWriterAndKill(Writer writer, const std::string& marker, int maxDelayUs, std::mt19937& rng) {
  std::string reports;
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    writer(fds[1]);
    _exit(1);
  }
  close(fds[1]);
  char buffer[4096];
  while (reports.find(marker) == std::string::npos) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      ADD_FAILURE() << "the writer ended before it reported \"" << marker << "\"";
      break;
    }
    reports.append(buffer, size_t(n));
  }
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % unsigned(maxDelayUs)));
  EXPECT_EQ(::kill(child, SIGKILL), 0);
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) reports.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  return reports;
}

// One try of an operation killed before its change-th change to a file (a
// write that crosses a page boundary torn there): in a child, prepare()
// (answers whether it could: open the files, say), then the kill is armed
// and work() runs (answers whether it got through). finished tells whether
// the child got through; a kill is counted in kills. Fails when prepare()
// or work() failed in a child that was not killed.
template <typename Prepare, typename Work>
void KilledAtChange(int change, Prepare prepare, Work work, bool& finished, int& kills) {
  const int status = InChild([&] {
    if (!prepare()) _exit(3);
    platform::InjectCrashAtChange(change, true);
    _exit(work() ? 0 : 4);
  });
  finished = WIFEXITED(status);
  if (finished) {
    ASSERT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 3 ? "the child could not prepare" : "it failed");
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    ++kills;
  }
}

// The operation killed before its first change (KilledAtChange), then
// before its second, and so on, until one gets through; kills counts them.
// before() runs ahead of each try (to put the files back, say),
// after(finished) behind it, to look at what the try left. Ends once the
// test has failed; fails when none got through within maxChanges tries.
template <typename Before, typename Prepare, typename Work, typename After>
void KilledAtEachChange(int maxChanges, Before before, Prepare prepare, Work work, After after, int& kills) {
  for (int change = 1;; ++change) {
    ASSERT_LT(change, maxChanges) << "it never gets through";
    SCOPED_TRACE("killed before change " + std::to_string(change));
    before();
    bool finished = false;
    ASSERT_NO_FATAL_FAILURE(KilledAtChange(change, prepare, work, finished, kills));
    after(finished);
    if (finished || ::testing::Test::HasFailure()) return;
  }
}

// The open (open() answers whether the files opened) in a child, killed
// before its first change, then before its second, and so on, until one gets
// through; kills counts them. Fails when an open that got through did not
// open the files, or none got through within maxReopens.
template <typename Open>
void ReopenKilledAtEachChange(Open open, int maxReopens, int& kills) {
  KilledAtEachChange(
      maxReopens, [] {}, [] { return true; }, open, [](bool) {}, kills);
}

}  // namespace zettest
