// A folder of a test's or a benchmark's own, for the files it makes: made
// new by mkdtemp (in TMPDIR, else /tmp; the name's prefix says whose it is,
// the six characters after it are mkdtemp's) and removed with everything in
// it when the object goes. No two runs, of the same test or of two, ever
// share a folder, so runs side by side (the suite in parallel, a benchmark
// beside the tests) never see or delete each other's files.
//
// Header only, with no test framework: tests, fuzzers and benchmarks alike
// use it. A folder that cannot be made throws std::runtime_error.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform::testing {

// Makes a new folder whose name starts with prefix and answers its path; the
// caller removes it (a fixture in its TearDown). TempFolder removes its own.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::error_code noTemp;
  std::filesystem::path parent = std::filesystem::temp_directory_path(noTemp);
  if (noTemp) parent = "/tmp";
  std::string pattern = (parent / (prefix + ".XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
  return pattern;
}

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "qmktest") : path_(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A file's or folder's path inside the folder, as text.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::testing
