// What the file and folder dialogs show and choose, apart from their windows:
// the caller's filter, a folder's listing, and the stored name a typed name
// stands for.
//
// What always holds:
//   1. Names compare without regard to case (cp1252 folding) everywhere the
//      user types or a pattern matches: "b.txt" finds "B.TXT", "*.TXT"
//      matches "a.txt". A typed name that exists as typed is taken as it is.
//   2. Listings are sorted by the one collation of the system, case folded;
//      entries whose names differ only in case keep the file system's order
//      of bytes between them.
//   3. A filter is pairs "name|patterns|"; patterns are separated by ";".
//      A name without a pattern after it takes the patterns between the last
//      parentheses of the name ("Text-Dateien (*.TXT)" lists "*.TXT"), or
//      "*" when it has none.
//   4. Hidden entries (a leading ".") are not listed; "." and ".." never are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dialogs {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};
std::vector<FileFilter> ParseFilter(std::string_view filter);

// "*" any run, "?" one character, case-blind (rule 1).
bool MatchesPattern(std::string_view name, std::string_view pattern);

struct FolderListing {
  std::vector<std::string> folders;  // sub-folders
  std::vector<std::string> files;    // files matching any pattern
};
// An unreadable folder lists nothing.
FolderListing ListFolder(const std::string& dir, const std::vector<std::string>& patterns);

// The entry of dir that name stands for (rule 1), "" when there is none.
std::string FindStored(const std::string& dir, const std::string& name);

// name with ext added when its last component has no extension; ext is given
// with or without its dot ("" adds nothing).
std::string WithDefaultExt(const std::string& name, std::string_view ext);

// A typed path made absolute against dir, with "." and ".." resolved.
std::string Resolve(const std::string& dir, const std::string& typed);

}  // namespace dialogs
