// The import engine: what the import wizard collects about one import into
// one target table, and the import itself. A source is a text file, a table
// file of the engine or an ODBC data source (through the bridge libzetodbc);
// the importer learns the source's fields, keeps which source field goes
// into which target field, and hands the job to the engine.
//
// What always holds:
//   1. The assignment list has exactly one entry per field of the target
//      cursor (empty: none) from SetTargetRelation on; a change of target or
//      of source kind empties every entry.
//   2. The source kinds are, in order: automatic, text files, table files,
//      then one entry "name(description)" per ODBC data source, or the one
//      "not available" entry when the bridge cannot be opened or lists no
//      data source.
//   3. The text sample holds at most 4095 bytes of the text file's start.
//      The separator guess is ";" when the sample holds one, else "," when
//      it holds one, else the line break.
//   4. The first-line parse never reads beyond the sample, every entry holds
//      at most 79 characters, and a line ends at CR LF, at LF and at CR
//      alike, so a file with Unix line ends gives the same fields as one
//      with CR LF ends. The entries are Windows-1252 text, read in the
//      file's character set as the engine's import reads the values: UTF-8
//      when the file is UTF-8 (platform/codepage.h), else ANSI or OEM as
//      chosen.
//   5. An import answers 0 when it is done; any other answer (negative, or
//      the position where the selection did not compile) leaves the
//      engine's error text in the last error, so a failed import is never
//      reported as done.
//   6. The bridge is opened at most once per importer and closed by its
//      destructor (and around an ODBC import, which opens its own); a cursor
//      made to learn an ODBC source's columns is deleted at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/odbc/zetodbc.h"
#include "platform/win/winuser.h"

namespace dataviews {

// Source kinds (from kSourceOdbc on: the ODBC entry of that index).
constexpr int32_t kSourceAuto = 0, kSourceText = 1, kSourceTable = 2, kSourceOdbc = 3;
// Separators of a text file, which are also the engine's import modes 0-2;
// a table file imports in mode 4.
constexpr int32_t kSeparatorSemicolon = 0, kSeparatorComma = 1, kSeparatorLineBreak = 2, kImportTableMode = 4;
constexpr size_t kSampleBytes = 4095;
constexpr size_t kSourceEntryChars = 79;

// String resources of the import.
constexpr uint32_t kStrImportTitle = 32800, kStrSourceAuto = 32801, kStrSourceText = 32802,
                   kStrSourceTable = 32803, kStrOdbcMissing = 32804, kStrFilterAuto = 32805,
                   kStrFilterTable = 32806, kStrFilterText = 32807, kStrFilterOdbc = 32808,
                   kStrNoSourceName = 32809, kStrField = 32810, kStrCannotOpenSource = 32812;

// The separator a text sample suggests (rule 3).
int32_t GuessSeparator(std::string_view sample);
// The entries of the sample's first line (or, with line breaks, of its first
// block of lines): "n. Feld: text" unless the line holds the names (rule 4).
std::vector<std::string> ParseFirstLine(std::string_view sample, int32_t separator, bool namesInFirstLine);

// The bridge's functions as the importer uses them; the last two may be
// missing (null) in a bridge that does not offer them.
struct TOdbcBridge {
  int32_t (*open)(void);
  int32_t (*close)(void);
  int32_t (*createCursor)(const char*, const char*, const char*, const char*, int32_t, ZetOdbcCursor*);
  int32_t (*deleteCursor)(ZetOdbcCursor*);
  // "name\tdescription\r..." into buffer; 0 when done.
  int32_t (*getDataSources)(char* buffer, int32_t capacity);
  // The last failure: code, caption, native code and message.
  int32_t (*getLastError)(int32_t* code, char* caption, int32_t captionCapacity, int32_t* native, char* message,
                          int32_t messageCapacity);
};
// The bridge in use: a test's (SetOdbcBridge), else libzetodbc.so loaded
// once from beside the engine's library or by the loader's path; null when
// there is none, which the importer treats as ODBC not available.
const TOdbcBridge* OdbcBridge();
void SetOdbcBridge(const TOdbcBridge* bridge);

class TImporter {
 public:
  TImporter();
  ~TImporter();
  TImporter(const TImporter&) = delete;
  TImporter& operator=(const TImporter&) = delete;

  const std::vector<std::string>& GetSourceKinds() const { return SourceKinds; }
  bool IsOdbcAvailable() const { return OdbcAvailable; }

  // The target: a cursor on the relation; the assignments emptied.
  void SetTargetRelation(int32_t relation);
  int32_t GetTargetRelation() const { return TargetRelation; }
  int32_t GetTargetCursor() const { return TargetCursor; }
  int32_t GetCountTargetFields() const;
  // The name of target field index (from 0); "" beyond the last.
  std::string GetTargetFieldName(int32_t index) const;

  void SetSourceKind(int32_t kind);
  int32_t GetSourceKind() const { return SourceKind; }
  void SetSourceName(std::string name) { SourceName = std::move(name); }
  const std::string& GetSourceName() const { return SourceName; }
  void SetSourcePassword(std::string text) { SourcePassword = std::move(text); }
  void SetSourceKey(std::string text) { SourceKey = std::move(text); }
  const std::string& GetSourcePassword() const { return SourcePassword; }
  const std::string& GetSourceKey() const { return SourceKey; }
  const std::vector<std::string>& GetSourceFields() const { return SourceFields; }
  const std::string& GetTextSample() const { return TextSample; }
  // The text sample as Windows-1252 text in the character set ansi names
  // (else OEM); a UTF-8 file's sample is read as UTF-8 either way.
  std::string SampleText(bool ansi) const;

  // Assigns the source field name to target field index ("" removes).
  void Assign(int32_t index, const std::string& sourceName);
  const std::vector<std::string>& GetAssignments() const { return Assignments; }
  // One 1-based source field position per target field, 0 for none.
  std::vector<int16_t> AssignmentArray() const;

  // False with the message when no source name is given.
  bool CheckSourceName(std::string& message) const;
  // The file dialog's filter for the source kind.
  std::string GetFileFilter() const;

  // After the source page: the kind from the extension, the text sample and
  // separator guess, or a table file's fields. 0 done; -1 the source cannot
  // be read; -2 a table file's password or key is wrong.
  int32_t DetermineSource();
  // After the text-format or SQL page: the source fields. 0 done; -1 the
  // ODBC source refused (its message shown over parent); -2 no ODBC.
  int32_t ReadSourceFields(win::HWND parent);
  // Runs the import: 0 done, else failed (rule 5).
  int32_t Import(ZetProgressProc progress);
  const std::string& GetLastError() const { return LastError; }

  bool FirstLineHoldsNames = false;
  bool Ansi = true;
  int32_t Separator = kSeparatorSemicolon;
  std::string SqlStatement;
  std::string Selection;

 private:
  void ResetAssignments();
  uint32_t KeyNumber() const;
  int32_t ReadTextSample();
  int32_t ReadTableFields();
  int32_t ReadOdbcFields(win::HWND parent);

  std::vector<std::string> SourceKinds;
  std::string SourceName;
  int32_t SourceKind = kSourceAuto;
  std::vector<std::string> SourceFields;
  std::vector<std::string> Assignments;
  std::string TextSample;
  std::string SourcePassword;
  std::string SourceKey;
  std::string LastError;
  int32_t TargetRelation = 0;
  int32_t TargetCursor = 0;
  bool OdbcAvailable = false;
  const TOdbcBridge* Bridge = nullptr;
};

}  // namespace dataviews
