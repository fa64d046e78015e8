// Fuzz target of the project's two files: bytes that begin with "WZETPJ" go
// to the project-file reader, any others to the configuration-file reader of
// a small project. Whatever reads without fault is written again and must
// read back without fault (the writer never makes a file its reader
// refuses). Seeds in corpus/project_files_fuzz, written by our writers (the
// goldens of the project tests).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/shell/project.h"
#include "runtime/toolkit/kxstream.h"

namespace {

std::string Written(void (*write)(const shell::TZetProject&, kxobject::TKxStream&), const shell::TZetProject& p) {
  kxobject::TMemStream stream(4096, 4096);
  write(p, stream);
  std::string bytes(size_t(stream.Size), '\0');
  if (stream.Size > 0) stream.Block->Get(0, bytes.data(), uint32_t(stream.Size));
  return bytes;
}

kxobject::TMemStream* StreamOf(const void* data, size_t size) {
  auto* stream = new kxobject::TMemStream(4096, 4096);
  stream->WriteHuge(data, uint32_t(size));
  stream->Seek(0);
  return stream;
}

// The project the configuration bytes are read into: one table, one form.
void FillProject(shell::TZetProject& project) {
  auto* family = new shell::TZetFamily("Kunden", "KUNDEN.DAT");
  family->Insert(new shell::TFormObject("Eingabe", "EINGABE.FRM"));
  project.Insert(family);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool projectFile = size >= 6 && std::memcmp(data, "WZETPJ", 6) == 0;
  shell::TZetProject project;
  if (!projectFile) FillProject(project);
  std::unique_ptr<kxobject::TMemStream> stream(StreamOf(data, size));
  const int32_t read = projectFile ? project.Read(*stream, "", 0) : project.ReadConfig(*stream);
  if (read != 0) return 0;
  auto write = projectFile ? +[](const shell::TZetProject& p, kxobject::TKxStream& s) { p.Write(s); }
                           : +[](const shell::TZetProject& p, kxobject::TKxStream& s) { p.WriteConfig(s); };
  const std::string again = Written(write, project);
  shell::TZetProject second;
  if (!projectFile) FillProject(second);
  std::unique_ptr<kxobject::TMemStream> in(StreamOf(again.data(), again.size()));
  if ((projectFile ? second.Read(*in, "", 0) : second.ReadConfig(*in)) != 0) __builtin_trap();
  return 0;
}
