// The file dialogs' listing and name rules (see filelist.h).
#include "platform/dialogs/filelist.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>

#include "platform/collate.h"
#include "platform/win/window.h"

namespace dialogs {

namespace {

// True only when both names have the same byte length and every byte pair folds equal through
// win::FoldChar, so the comparison is byte by byte.
bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return win::FoldChar(uint8_t(x)) == win::FoldChar(uint8_t(y));
         });
}

void SortNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = platform::Collate(a, b, true);
    // Ties under the case-folded collation fall back to raw byte order, which keeps the sort
    // strict and the order fixed. For example, "B.txt" sorts before "b.txt" because 'B' (0x42) is
    // less than 'b' (0x62).
    return c ? c < 0 : a < b;
  });
}

std::vector<std::string> SplitPatterns(std::string_view text) {
  std::vector<std::string> patterns;
  while (!text.empty()) {
    // When there is no ';', find returns npos and the min clamps it to the size, so the last piece
    // is taken whole. Pieces that are empty after trimming spaces are dropped, so " *.a ;; *.b;"
    // gives "*.a" and "*.b".
    const size_t end = std::min(text.find(';'), text.size());
    std::string_view one = text.substr(0, end);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (!one.empty()) patterns.emplace_back(one);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return patterns;
}

bool IsDirectory(const std::string& dir, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  // For DT_UNKNOWN or a symlink, the type is asked of the file system, following links. The error
  // is ignored, so a broken link counts as no folder.
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  std::error_code ignored;
  return std::filesystem::is_directory(dir + "/" + entry->d_name, ignored);
}

}  // namespace

std::vector<FileFilter> ParseFilter(std::string_view filter) {
  std::vector<std::string_view> parts;
  while (!filter.empty()) {
    // Empty parts are kept so names and patterns stay paired: "A||B|*.b" gives "A", "", "B",
    // "*.b", and A falls back to "*". A trailing '|' adds no part.
    const size_t bar = std::min(filter.find('|'), filter.size());
    parts.push_back(filter.substr(0, bar));
    filter.remove_prefix(std::min(bar + 1, filter.size()));
  }
  std::vector<FileFilter> filters;
  for (size_t i = 0; i < parts.size(); i += 2) {
    // An empty name drops its pattern part along with it.
    if (parts[i].empty()) continue;
    FileFilter f{std::string(parts[i]), {}};
    if (i + 1 < parts.size()) {
      f.patterns = SplitPatterns(parts[i + 1]);
    } else {
      const size_t close = f.name.rfind(')');
      // rfind('(', close) searches only at or before the ')'. If there is no ')' or no '(', open
      // stays npos and no patterns are taken from the name.
      const size_t open = close == std::string::npos ? close : f.name.rfind('(', close);
      if (open != std::string::npos) f.patterns = SplitPatterns(std::string_view(f.name).substr(open + 1, close - open - 1));
    }
    if (f.patterns.empty()) f.patterns = {"*"};
    filters.push_back(std::move(f));
  }
  return filters;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Iterative matching with one back-track point for the last "*".
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // Each '*' records a restart point. A later mismatch retries with the star swallowing one more
    // name byte.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || win::FoldChar(uint8_t(pattern[p])) == win::FoldChar(uint8_t(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing, so "" matches "*" but not "?".
  return p == pattern.size();
}

FolderListing ListFolder(const std::string& dir, const std::vector<std::string>& patterns) {
  FolderListing listing;
  DIR* d = opendir(dir.c_str());
  // When the folder cannot be opened, both lists come back empty.
  if (!d) return listing;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    // Skipping every leading '.' also drops "." and "..".
    if (name.empty() || name.front() == '.') continue;
    // Folders are listed regardless of the patterns. With empty patterns, only folders are listed.
    if (IsDirectory(dir, entry)) {
      listing.folders.emplace_back(name);
    } else if (std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& p) { return MatchesPattern(name, p); })) {
      listing.files.emplace_back(name);
    }
  }
  closedir(d);
  SortNames(listing.folders);
  SortNames(listing.files);
  return listing;
}

std::string FindStored(const std::string& dir, const std::string& name) {
  std::error_code ignored;
  // A name found as typed is kept even when another entry differs from it only in case.
  if (std::filesystem::exists(dir + "/" + name, ignored)) return name;
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    // Otherwise the first case-fold match in readdir order is returned. The result is "" when
    // nothing matches or the folder cannot be read.
    while (const dirent* entry = readdir(d))
      if (SameFolded(entry->d_name, name)) {
        found = entry->d_name;
        break;
      }
    closedir(d);
  }
  return found;
}

std::string WithDefaultExt(const std::string& name, std::string_view ext) {
  if (ext.empty()) return name;
  const size_t slash = name.rfind('/');
  const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  // Any dot in the last component counts as an extension, even a leading or trailing one. For
  // example, "a.b/c" with "txt" gives "a.b/c.txt", while "x." stays "x.".
  if (leaf == name.size() || name.find('.', leaf) != std::string::npos) return name;
  return name + (ext.front() == '.' ? "" : ".") + std::string(ext);
}

std::string Resolve(const std::string& dir, const std::string& typed) {
  const std::filesystem::path path = typed.starts_with('/') ? std::filesystem::path(typed)
                                                            : std::filesystem::path(dir) / typed;
  // Normalisation is purely textual: "/tmp/a/../b" becomes "/tmp/b" without looking at links.
  std::string text = path.lexically_normal().string();
  // Strips the trailing '/' that "dir/." or an empty typed name leaves, but keeps the root "/".
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace dialogs
