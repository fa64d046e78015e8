// A table made at run time for the data-view tests, a view that records
// what its source tells it, a source whose step is cut short as another
// program's change of the table cuts it, and another program that cuts a
// reader's walk short for real.
//
// ARTIKEL: NAME text of 60, MENGE integer, PREIS real with 2 decimals, NOTIZ
// memo, BILD picture, NR automatic number whose identifier key is NAME (a
// unique index). The table lies in a directory of its own that the
// fixture removes; every relation is closed after each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/testing/temp_folder.h"
#include "runtime/data/datasrc.h"

namespace dataviews_test {

inline void ArticleFields(int32_t field, ZetFieldDef* def, uint32_t) {
  struct {
    const char* name;
    uint16_t type, parameter;
    const char* key;
  } const defs[] = {{"NAME", 1, 60, ""},  {"MENGE", 2, 0, ""}, {"PREIS", 3, 2, ""},
                    {"NOTIZ", 7, 0, ""},  {"BILD", 11, 0, ""}, {"NR", 9, 1, "NAME"}};
  std::strcpy(def->name, defs[field - 1].name);
  std::strcpy(def->second, defs[field - 1].key);
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
}

// Makes ARTIKEL.DAT in the directory (made when missing) and opens it;
// answers the relation handle, 0 when that failed (the test has failed).
inline int32_t CreateArticleTable(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ARTIKEL.DAT").string();
  EXPECT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, ArticleFields, 0, 0), 0);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  EXPECT_GT(relation, 0);
  return relation > 0 ? relation : 0;
}

// Appends records with the given names and amounts to the relation through
// a cursor of its own.
inline void AppendArticles(int32_t relation, const std::vector<std::pair<std::string, int>>& rows) {
  const int32_t c = ZetTableCreate(relation);
  for (const auto& [name, menge] : rows) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "NAME", name.c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(c, "MENGE", std::to_string(menge).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ZetTableDelete(c);
}

// Makes ARTIKEL.DAT in the directory (made when missing) and opens it with
// every right: the relation handle, or 0 when that failed.
inline int32_t CreateArticleTable(const std::filesystem::path& dir, std::string& path) {
  std::filesystem::create_directories(dir);
  path = (dir / "ARTIKEL.DAT").string();
  if (ZetRltnCreate(path.c_str(), "", 0, 2, 6, ArticleFields, 0, 0) != 0) return 0;
  return std::max(ZetRltnOpen(path.c_str(), "", 0, 15), 0);
}

// NAME and MENGE of every record of the relation, in record order, as
// "name|amount".
inline std::vector<std::string> NamesAndAmounts(int32_t relation) {
  std::vector<std::string> rows;
  const int32_t c = ZetTableCreate(relation);
  for (int32_t r = ZetTableFirst(c); r >= 0; r = ZetTableMoveBy(c, 1)) {
    char name[61] = "", menge[20] = "";
    ZetTableGetStr(c, "NAME", name, 60);
    ZetTableGetStr(c, "MENGE", menge, 19);
    rows.push_back(std::string(name) + "|" + menge);
  }
  ZetTableDelete(c);
  return rows;
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::testing::MakeTempFolder("dataviews");
    path_ = (dir_ / "ARTIKEL.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path_.c_str(), "", 0, 2, 6, ArticleFields, 0, 0), 0);
    relation_ = ZetRltnOpen(path_.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
  }
  void TearDown() override {
    ZetRltnCloseAll();
    std::filesystem::remove_all(dir_);
  }
  // Appends records with the given names and amounts through a cursor of
  // its own.
  void AddArticles(const std::vector<std::pair<std::string, int>>& rows) { AppendArticles(relation_, rows); }
  std::string TempPath(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  std::string path_;
  int32_t relation_ = 0;
};

// Records every notification as text, e.g. "RecordMoved(3)".
class RecordingView : public dataviews::TDataView {
 public:
  void DataSetChanged() override { Log("DataSetChanged"); }
  void MarksChanged(int32_t n) override { Log("MarksChanged", n); }
  void RecordModeEnded(int32_t n) override { Log("RecordModeEnded", n); }
  void RecordModeStarted(int32_t n) override { Log("RecordModeStarted", n); }
  void RecordPosted(int32_t n) override { Log("RecordPosted", n); }
  void RecordDeleted(int32_t n) override { Log("RecordDeleted", n); }
  void RecordStepped(int32_t n) override { Log("RecordStepped", n); }
  void RecordMoved(int32_t n) override { Log("RecordMoved", n); }
  void FieldChanged(int32_t n) override { Log("FieldChanged", n); }
  bool IsView(const dataviews::TDataView* other) const override { return other == this; }

  std::vector<std::string> Take() { return std::exchange(events_, {}); }

 private:
  void Log(const char* what) { events_.push_back(what); }
  void Log(const char* what, int32_t n) { events_.push_back(std::string(what) + "(" + std::to_string(n) + ")"); }
  std::vector<std::string> events_;
};

using Events = std::vector<std::string>;

// Writes bytes as a fuzz seed into DATAVIEWS_WRITE_FUZZ_SEEDS/<target>/<name>
// when that variable is set.
inline void WriteFuzzSeed(const char* target, const char* name, const std::vector<uint8_t>& bytes) {
  const char* folder = std::getenv("DATAVIEWS_WRITE_FUZZ_SEEDS");
  if (!folder) return;
  const std::filesystem::path dir = std::filesystem::path(folder) / target;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
}

// A source whose step numbered cut after CutAt (1 the first step; 0 none)
// answers as the engine answers a step that another program's change of
// the table cut short; every other step goes on as the engine's does.
template <class Source>
class TCutShortSteps : public Source {
 public:
  using Source::Source;
  void CutAt(int step) {
    cut_ = step;
    steps_ = 0;
  }

 protected:
  int32_t Step(int32_t count) override {
    return cut_ > 0 && ++steps_ == cut_ ? dataviews::kStepCutShort : Source::Step(count);
  }

 private:
  int cut_ = 0, steps_ = 0;
};

// Another program beside the test: a process that opens the tables (in
// their order) with every right and holds them while the test reads them
// with none. Asked to (Change), it writes the pages of the index files past
// their first two as a writer leaves them in the middle of a change, every
// byte 0xFF; a reader's walk into those pages then cannot go on and is cut
// short with the engine's text that another program changes the table. The
// test waits for each of its answers; the process lets the tables go when
// the object ends.
class TIndexWriter {
 public:
  static constexpr size_t kKeptBytes = 2 * 4096;  // the header page and the first page of keys

  TIndexWriter(const std::vector<std::filesystem::path>& tables, const std::vector<std::filesystem::path>& indexes) {
    EXPECT_EQ(pipe(ask_), 0);
    EXPECT_EQ(pipe(answer_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ask_[1]);
      close(answer_[0]);
      bool ok = true;
      for (const auto& table : tables) ok = ok && ZetRltnOpen(table.string().c_str(), "", 0, 15) > 0;
      char byte = ok ? 'h' : 'f';
      if (write(answer_[1], &byte, 1) != 1) _exit(1);
      // A test that ends without asking for the change closes its end.
      if (read(ask_[0], &byte, 1) != 1) _exit(ok ? 0 : 1);
      for (const auto& index : indexes) {
        std::FILE* f = std::fopen(index.c_str(), "r+b");
        std::string pages(f ? std::filesystem::file_size(index) : 0, '\0');
        ok = ok && f && std::fread(pages.data(), 1, pages.size(), f) == pages.size();
        for (size_t at = kKeptBytes; at < pages.size(); ++at) pages[at] = '\xFF';
        ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(pages.data(), 1, pages.size(), f) == pages.size();
        if (f) std::fclose(f);
      }
      byte = ok ? 'c' : 'f';
      // Holds the tables until the test closes its end.
      ok = write(answer_[1], &byte, 1) == 1 && read(ask_[0], &byte, 1) == 0 && ok;
      _exit(ok ? 0 : 1);
    }
    close(ask_[0]);
    close(answer_[1]);
  }
  ~TIndexWriter() {
    close(ask_[1]);
    close(answer_[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  TIndexWriter(const TIndexWriter&) = delete;
  TIndexWriter& operator=(const TIndexWriter&) = delete;
  // Whether the process holds the tables.
  bool Holding() { return Answer() == 'h'; }
  // Writes the unfinished pages; whether they are written.
  bool Change() {
    const char byte = 'c';
    return write(ask_[1], &byte, 1) == 1 && Answer() == 'c';
  }

 private:
  char Answer() {
    char byte = 0;
    return read(answer_[0], &byte, 1) == 1 ? byte : 0;
  }
  int ask_[2] = {-1, -1}, answer_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace dataviews_test
