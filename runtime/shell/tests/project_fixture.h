// Support of the project tests: the bytes a project's writer makes, a
// project read from bytes, hand-made file bytes, and a folder of project
// files on disk.
//
// What always holds:
//   1. Bytes and StreamBytes give exactly what was written, nothing more.
//   2. ByteWriter lays values out as the runtime's streams do: little-endian
//      words and longs, a text as its u16 length and its bytes.
//   3. A ProjectFolder is a fresh directory of its own, removed with all it
//      holds when the folder object dies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/shell/project.h"
#include "runtime/toolkit/kxstream.h"

namespace shelltest {

inline std::string StreamBytes(kxobject::TMemStream& stream) {
  std::string bytes(size_t(stream.Size), '\0');
  if (stream.Size > 0) stream.Block->Get(0, bytes.data(), uint32_t(stream.Size));
  return bytes;
}

inline std::string Bytes(const shell::TZetProject& project) {
  kxobject::TMemStream stream(4096, 4096);
  project.Write(stream);
  return StreamBytes(stream);
}

inline int32_t ReadProject(shell::TZetProject& project, const std::string& bytes, const char* password,
                           uint32_t key) {
  kxobject::TMemStream stream(4096, 4096);
  stream.WriteHuge(bytes.data(), uint32_t(bytes.size()));
  stream.Seek(0);
  return project.Read(stream, password, key);
}

struct ByteWriter {
  ByteWriter& Raw(const std::string& text) {
    bytes += text;
    return *this;
  }
  ByteWriter& Byte(uint8_t value) {
    bytes += char(value);
    return *this;
  }
  ByteWriter& Word(uint16_t value) { return Byte(uint8_t(value)).Byte(uint8_t(value >> 8)); }
  ByteWriter& Long(uint32_t value) { return Word(uint16_t(value)).Word(uint16_t(value >> 16)); }
  ByteWriter& Text(const std::string& text) { return Word(uint16_t(text.size())).Raw(text); }
  std::string bytes;
};

class ProjectFolder {
 public:
  ProjectFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "qmkproject-XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
  }
  ~ProjectFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  // A file of the folder (upper-case names, as the project keeps them).
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace shelltest
