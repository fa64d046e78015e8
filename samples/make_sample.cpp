// make_sample FOLDER: writes the sample project "Bestellungen" into FOLDER
// (made when missing, emptied of an older sample first). Answers 0, or 1
// with one line on standard error saying what failed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/display/headless/headless.h"
#include "samples/sample.h"

int main(int argc, char** argv) {
  if (argc != 2 || !*argv[1]) {
    std::fprintf(stderr, "usage: make_sample FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code failed;
  std::filesystem::remove_all(folder, failed);
  std::filesystem::create_directories(folder, failed);
  if (failed) {
    std::fprintf(stderr, "make_sample: cannot make %s: %s\n", argv[1], failed.message().c_str());
    return 1;
  }
  // The forms' layout measures with the display's fonts: the headless
  // screen stands in for it, so no display is needed to build.
  display::HeadlessBackend screen;
  screen.Install();
  std::string error;
  if (sample::MakeSample(folder.string(), error) != 0) {
    std::fprintf(stderr, "make_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
