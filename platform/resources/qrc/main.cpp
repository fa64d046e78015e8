// qrc: compiles .qrc resource scripts into one C++ source that registers the
// resources with the program, or with --module one that a library exports
// for whoever finds it loaded (see platform/resources/resources.h).
//
//   qrc [--module] -o resources.cpp a.qrc b.qrc ...
//
// Any error (bad script, text outside Windows-1252, unreadable picture,
// duplicate type and id across all the scripts) prints "file:line: what" and
// exits with 1 without writing the output, so the build stops.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/resources/qrc/reader.h"

int main(int argc, char** argv) {
  std::string output;
  qrc::Compiler compiler;
  qrc::TableUse use = qrc::TableUse::kProgram;
  try {
    int i = 1;
    if (i < argc && std::string(argv[i]) == "--module") {
      use = qrc::TableUse::kModule;
      ++i;
    }
    if (i + 1 < argc && std::string(argv[i]) == "-o") {
      output = argv[i + 1];
      i += 2;
    }
    if (output.empty() || i >= argc) {
      std::fprintf(stderr, "usage: qrc [--module] -o output.cpp input.qrc...\n");
      return 2;
    }
    for (; i < argc; ++i) {
      std::string text;
      if (!qrc::ReadWholeFile(argv[i], text)) throw qrc::Error(std::string(argv[i]) + ": cannot read");
      compiler.AddScript(text, argv[i], qrc::ReadWholeFile);
    }
  } catch (const qrc::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::string source = qrc::GenerateSource(compiler.Resources(), use);
  std::string existing;
  // Rewriting an unchanged file would make the build recompile it.
  if (qrc::ReadWholeFile(output, existing) && existing == source) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source;
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", output.c_str());
    return 1;
  }
  return 0;
}
