// Pieces that the file, path and directory-search sources of the platform
// layer share. Not for use outside platform/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform::detail {

// Upper case of one Windows-1252 character, for comparing file names as the
// DOS file system does (case-insensitive, including accented letters).
uint8_t FoldNameChar(uint8_t c);
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// Like ResolvePath, but the last component stays as written even when an
// entry of another case exists (renaming to another case of a name).
std::string ResolveKeepingLastName(std::string_view name);
// The path ResolvePath gives for a name whose every component exists as
// written, without asking which do: a call that succeeds on it has found
// the entry ResolvePath would name (AskResolved).
std::string WrittenPath(std::string_view name);
// ask(path) on the name as written, and only when that fails, on the path
// ResolvePath gives (when it differs): one system call fewer for a name
// that exists as written, the same answer for every name.
template <typename Answer, typename Ask>
Answer AskResolved(std::string_view name, const Ask& ask) {
  const std::string written = WrittenPath(name);
  Answer answer{};
  if (!written.empty() && (answer = ask(written)).ok) return answer;
  const std::string resolved = ResolvePath(name);
  return resolved == written ? answer : ask(resolved);
}

// The DOS code for an errno value; fallback for those without a closer one.
int DosErrorFromErrno(int error, int fallback);
// The DOS code for a name that cannot be reached: 3 when the directory the
// name lives in is missing, else the mapping above.
int MissingNameError(const std::string& systemPath, int error);

// A regular file carries the read-only attribute when its owner may not
// write it. Every writer refuses such a file, also where the permission
// bits would let the user write (the super-user).
inline bool IsReadOnlyFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}
// DOS attributes of an existing entry; name is its last component.
uint32_t AttributesOf(const struct stat& info, std::string_view name);
void ToDosDateTime(time_t when, uint16_t& date, uint16_t& time);

// Whether the file system that holds path stamps a write with the kernel's
// clock, to its tick or finer (platform::FileChangeStamp's settled), asked
// of the system now.
bool FileSystemStampsToTheTick(const std::string& path);
// The same, for path on device at now (microseconds of the real-time clock):
// asked once per device and kept for kStampKindMicroseconds (a reader asks
// at every judgement of its walk, for each of a table's files). A device
// number that another file system takes over after its own went away is
// asked afresh when that time has passed; within it, a file there is
// another file, whose stamp differs from any taken before. A clock that
// went back asks afresh.
inline constexpr int64_t kStampKindMicroseconds = 1000000;
bool StampsToTheTick(const std::string& path, dev_t device, int64_t now);

}  // namespace platform::detail
