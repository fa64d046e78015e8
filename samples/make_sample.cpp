// make_sample [--new] FOLDER: writes the sample project "Bestellungen" into
// FOLDER. The folder is the user's once written: records typed into the
// sample live there, so a folder that already holds the project file is
// left as it is, and a build that relinks the generator never wipes it.
// Only --new regenerates it. The sample is written into FOLDER.new and
// then takes the folder's place. Answers 0, or 1 with one line on
// standard error saying what failed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/display/headless/headless.h"
#include "samples/sample.h"

int main(int argc, char** argv) {
  const bool renew = argc == 3 && std::strcmp(argv[1], "--new") == 0;
  if (argc != 2 + (renew ? 1 : 0) || !*argv[argc - 1]) {
    std::fprintf(stderr, "usage: make_sample [--new] FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[argc - 1]);
  std::error_code failed;
  if (!renew && std::filesystem::exists(folder / sample::kProjectFile, failed)) return 0;
  // Written beside the folder first and put in its place when complete, so
  // a run cut short leaves no half sample that a later run would keep.
  std::filesystem::path fresh = folder;
  fresh += ".new";
  std::filesystem::remove_all(fresh, failed);
  std::filesystem::create_directories(fresh, failed);
  if (failed) {
    std::fprintf(stderr, "make_sample: cannot make %s: %s\n", fresh.string().c_str(), failed.message().c_str());
    return 1;
  }
  std::printf("make_sample: writing the sample project into %s\n", folder.string().c_str());
  // The forms' layout measures with the display's fonts: the headless
  // screen stands in for it, so no display is needed to build.
  display::HeadlessBackend screen;
  screen.Install();
  std::string error;
  if (sample::MakeSample(fresh.string(), error) != 0) {
    std::fprintf(stderr, "make_sample: %s\n", error.c_str());
    return 1;
  }
  std::filesystem::remove_all(folder, failed);
  if (!failed) std::filesystem::rename(fresh, folder, failed);
  if (failed) {
    std::fprintf(stderr, "make_sample: cannot replace %s: %s\n", folder.string().c_str(), failed.message().c_str());
    return 1;
  }
  return 0;
}
