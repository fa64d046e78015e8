/*
 * Reports facts about the running program from Linux's /proc and getcwd, converting each UTF-8
 * result to Windows-1252; argument 0 reuses ProgramPath.
 */
#include "platform/process.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/codepage.h"

namespace platform {

std::string ProgramPath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length n.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return Utf8ToCp1252(std::string_view(buffer, size_t(n)));
}

std::string ProgramArgument(int n) {
  if (n == 0) return ProgramPath();
  if (n < 0) return {};
  // The arguments as the program was started with them, each ended by a NUL.
  std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (!file) return {};
  std::string argument;
  int index = 0;
  for (int c; index <= n && (c = std::fgetc(file)) != EOF;) {
    if (c == 0) ++index;
    else if (index == n) argument += char(c);
  }
  std::fclose(file);
  // index passes n only once argument n's NUL was read; with two arguments, n=3 stops at index 3
  // and gives empty.
  return index > n ? Utf8ToCp1252(argument) : std::string();
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  // A failure, such as a path longer than the buffer, yields "/".
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  std::string dir = Utf8ToCp1252(buffer);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace platform
