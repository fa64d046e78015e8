/*
 * Prepares and runs an import into a table. Two free functions guess the separator and split the
 * first line of a text sample. TImporter keeps the target cursor, the source kind, name and
 * fields, and one assigned source name per target field. A caller sets the target relation and
 * then the source. DetermineSource resolves the kind from the extension and reads a text sample or
 * a table's fields, and ReadSourceFields fills the source fields for text and ODBC. Assign pairs
 * target fields with source names, and Import turns the pairs into the engine's position map. The
 * ODBC bridge is loaded once from a shared library, unless SetOdbcBridge has set a replacement.
 */
#include "runtime/dataviews/importer.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/dialogs/provider.h"
#include "platform/files.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

// Field names are cut at 40 characters. ZetFieldSpec::name must therefore hold at least 41,
// because index 40 receives the terminator.
constexpr int32_t kFieldNameChars = 40;
constexpr int32_t kDataSourceChars = 1023;
constexpr int32_t kErrorChars = 80;
constexpr int32_t kBridgeTextChars = 255;
// The code ZetRltnOpen gives for a wrong password; ReadTableFields answers it with -2.
constexpr int32_t kPasswordWrong = -12;
// Columns of this type are left out of the ODBC source fields.
constexpr uint16_t kPictureType = 11;
constexpr size_t kMapEntries = 1000;

// While non-null, OdbcBridge returns this bridge instead of the loaded library.
const TOdbcBridge* testBridge = nullptr;

// The character set of the text file at path, judged over as much of it as
// the verdict needs (platform/codepage.h); oem is what the person chose.
platform::TextCharset JudgeTextFile(const std::string& path, bool oem) {
  // Feeds 64 KiB blocks until the judge settles or the file ends. An unreadable file feeds
  // nothing, so the verdict rests on Charset(oem) alone.
  platform::TextCharsetJudge judge;
  if (std::FILE* file = platform::OpenStream(path, "rb")) {
    char block[65536];
    for (size_t got; !judge.Settled() && (got = std::fread(block, 1, sizeof block, file)) > 0;)
      judge.Feed(std::string_view(block, got));
    std::fclose(file);
  }
  return judge.Charset(oem);
}

// A missing symbol leaves the slot null, since dlsym then returns null.
template <typename F>
void Symbol(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
}

// libzetodbc.so beside the library that holds the engine, else by the
// loader's search path.
void* OpenBridgeLibrary() {
  // dladdr names the file holding ZetTableImport. Without a directory in that name, or when no
  // library is there, the loader's search path decides.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ZetTableImport), &info) != 0 && info.dli_fname) {
    std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
      if (void* library = dlopen((path.substr(0, slash + 1) + "libzetodbc.so").c_str(), RTLD_NOW | RTLD_LOCAL))
        return library;
  }
  return dlopen("libzetodbc.so", RTLD_NOW | RTLD_LOCAL);
}

// Runs the load once; a failure is not retried and gives nullptr on every call. The four functions
// checked are required. getDataSources and getLastError may stay null, and their callers test
// them.
const TOdbcBridge* LoadedBridge() {
  static TOdbcBridge bridge{};
  static const bool loaded = [] {
    void* library = OpenBridgeLibrary();
    if (!library) return false;
    Symbol(library, "ZetOdbcOpen", bridge.open);
    Symbol(library, "ZetOdbcClose", bridge.close);
    Symbol(library, "ZetOdbcCreateCursor", bridge.createCursor);
    Symbol(library, "ZetOdbcDeleteCursor", bridge.deleteCursor);
    Symbol(library, "ZetOdbcGetDataSources", bridge.getDataSources);
    Symbol(library, "ZetOdbcGetLastError", bridge.getLastError);
    return bridge.open && bridge.close && bridge.createCursor && bridge.deleteCursor;
  }();
  return loaded ? &bridge : nullptr;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The extension of a file name, upper-cased ("" without one).
std::string Extension(const std::string& name) {
  // A dot before the last slash belongs to a folder name, so "a.b/c" gives "". The result keeps
  // the dot: "data.txt" gives ".TXT".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos) return {};
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

const TOdbcBridge* OdbcBridge() { return testBridge ? testBridge : LoadedBridge(); }
void SetOdbcBridge(const TOdbcBridge* bridge) { testBridge = bridge; }

// A semicolon anywhere wins, even inside quotes or after the first line. For example, "a,b;c"
// gives the semicolon mode, and a sample with neither mark gives the line-break mode.
int32_t GuessSeparator(std::string_view sample) {
  if (sample.find(';') != std::string_view::npos) return kSeparatorSemicolon;
  if (sample.find(',') != std::string_view::npos) return kSeparatorComma;
  return kSeparatorLineBreak;
}

// Any mode other than semicolon or comma splits by lines. The quote characters ' and " toggle
// quoting and stay in the entry, so a separator or line end inside quotes belongs to the entry. An
// empty sample, or one starting with a line end, gives no entries.
std::vector<std::string> ParseFirstLine(std::string_view sample, int32_t separator, bool namesInFirstLine) {
  const bool lines = separator != kSeparatorSemicolon && separator != kSeparatorComma;
  const char mark = separator == kSeparatorSemicolon ? ';' : ',';
  const std::string label = kxapp::LoadText(kStrField);
  std::vector<std::string> entries;
  size_t pos = 0;
  // Semicolon mode on "a;b\r\nc" gives {"a","b"}, and "a;;b" gives an empty middle entry. In line
  // mode "a\r\nb\r\n\r\nc" gives {"a","b"}, because the loop condition stops at the empty line.
  while (pos < sample.size() && !IsLineEnd(sample[pos])) {
    const size_t start = pos;
    bool quoted = false;
    for (; pos < sample.size(); ++pos) {
      const char c = sample[pos];
      if (c == '"' || c == '\'') quoted = !quoted;
      else if (!quoted && (IsLineEnd(c) || (!lines && c == mark))) break;
    }
    std::string entry;
    if (!namesInFirstLine) {
      char number[32];
      std::snprintf(number, sizeof number, "%zu. ", entries.size() + 1);
      entry = number + label + ": ";
    }
    entry.append(sample.substr(start, pos - start));
    // The cut applies after the "n. label: " prefix, so a long prefix shortens the source text.
    if (entry.size() > kSourceEntryChars) entry.resize(kSourceEntryChars);
    entries.push_back(std::move(entry));
    if (pos >= sample.size()) break;
    if (!lines) {
      // A separator starts the next field; a line end ends the first line.
      if (sample[pos] != mark) break;
      ++pos;
    } else {
      // CR LF, LF or CR: one line end; the block ends at an empty line.
      pos += sample[pos] == '\r' && pos + 1 < sample.size() && sample[pos + 1] == '\n' ? 2 : 1;
    }
  }
  return entries;
}

// --- TImporter ---

TImporter::TImporter() {
  // The first three lines sit at the indexes kSourceAuto, kSourceText and kSourceTable, so
  // SourceKinds is indexed by source kind.
  for (const uint32_t id : {kStrSourceAuto, kStrSourceText, kStrSourceTable}) SourceKinds.push_back(kxapp::LoadText(id));
  Bridge = OdbcBridge();
  OdbcAvailable = Bridge && Bridge->open() == 0;
  if (!OdbcAvailable) {
    SourceKinds.push_back(kxapp::LoadText(kStrOdbcMissing));
    return;
  }
  // A 1024-byte zero buffer of which the bridge may fill 1023, so a terminator always stays. A
  // failed or missing getter clears it to no sources.
  std::string sources(kDataSourceChars + 1, '\0');
  if (!Bridge->getDataSources || Bridge->getDataSources(sources.data(), kDataSourceChars) != 0) sources.clear();
  sources.resize(std::strlen(sources.c_str()));
  // Splits on CR. "A\tB" becomes "A(B)", and "A" without a tab becomes "A()". Empty tokens from
  // "\r\r" are skipped.
  size_t from = 0;
  while (from < sources.size()) {
    size_t end = sources.find('\r', from);
    if (end == std::string::npos) end = sources.size();
    const std::string token = sources.substr(from, end - from);
    from = end + 1;
    if (token.empty()) continue;
    const size_t tab = token.find('\t');
    SourceKinds.push_back(tab == std::string::npos ? token + "()"
                                                   : token.substr(0, tab) + "(" + token.substr(tab + 1) + ")");
  }
  // ODBC without a data source to offer: the line still says so.
  if (SourceKinds.size() == size_t(kSourceOdbc)) SourceKinds.push_back(kxapp::LoadText(kStrOdbcMissing));
}

// Closes the bridge only if its open succeeded; Import keeps OdbcAvailable in step after
// reopening.
TImporter::~TImporter() {
  if (OdbcAvailable) Bridge->close();
  if (TargetCursor > 0) ZetTableDelete(TargetCursor);
}

// A failed create is stored as 0, so every later check of a positive cursor treats it as no
// target. The assignments then resize to the new field count, which is zero on failure.
void TImporter::SetTargetRelation(int32_t relation) {
  if (TargetCursor > 0) ZetTableDelete(TargetCursor);
  TargetRelation = relation;
  TargetCursor = ZetTableCreate(relation);
  if (TargetCursor < 0) TargetCursor = 0;
  ResetAssignments();
}

int32_t TImporter::GetCountTargetFields() const {
  if (TargetCursor <= 0) return 0;
  return std::max(0, ZetTableGetNumFields(TargetCursor));
}

// Index is 0-based; the engine counts fields from 1.
std::string TImporter::GetTargetFieldName(int32_t index) const {
  if (index < 0 || index >= GetCountTargetFields()) return {};
  ZetFieldSpec desc{};
  if (ZetTableGetFieldSpec(TargetCursor, index + 1, &desc) < 0) return {};
  desc.name[kFieldNameChars] = 0;
  return desc.name;
}

void TImporter::ResetAssignments() { Assignments.assign(size_t(GetCountTargetFields()), std::string()); }

void TImporter::SetSourceKind(int32_t kind) {
  SourceKind = kind;
  ResetAssignments();
}

void TImporter::Assign(int32_t index, const std::string& sourceName) {
  if (index >= 0 && size_t(index) < Assignments.size()) Assignments[size_t(index)] = sourceName;
}

// Maps each target field to the 1-based position of its source name, or 0 if unassigned or not
// found. With SourceFields {"Name","Ort"} and Assignments {"Ort","","X"} the result is {2,0,0}. A
// duplicated source name maps to its first position.
std::vector<int16_t> TImporter::AssignmentArray() const {
  std::vector<int16_t> positions(Assignments.size(), 0);
  for (size_t i = 0; i < Assignments.size(); ++i) {
    if (Assignments[i].empty()) continue;
    const auto found = std::find(SourceFields.begin(), SourceFields.end(), Assignments[i]);
    if (found != SourceFields.end()) positions[i] = int16_t(found - SourceFields.begin() + 1);
  }
  return positions;
}

bool TImporter::CheckSourceName(std::string& message) const {
  if (!SourceName.empty()) return true;
  message = kxapp::LoadText(kStrNoSourceName);
  return false;
}

std::string TImporter::GetFileFilter() const {
  switch (SourceKind) {
    case kSourceAuto: return kxapp::LoadText(kStrFilterAuto);
    case kSourceText: return kxapp::LoadText(kStrFilterText);
    case kSourceTable: return kxapp::LoadText(kStrFilterTable);
    default: return kxapp::LoadText(kStrFilterOdbc);
  }
}

// Reads a leading decimal number: "12a" gives 12, and a key without one gives 0.
uint32_t TImporter::KeyNumber() const { return uint32_t(std::strtoul(SourceKey.c_str(), nullptr, 10)); }

// An unknown extension returns -1 and leaves the kind at auto. Resolving the kind resets the
// assignments. ODBC returns 0 without reading anything here.
int32_t TImporter::DetermineSource() {
  if (SourceKind == kSourceAuto) {
    const std::string ext = Extension(SourceName);
    if (ext == ".TXT") SetSourceKind(kSourceText);
    else if (ext == ".DAT") SetSourceKind(kSourceTable);
    else return -1;
  }
  if (SourceKind == kSourceText) return ReadTextSample();
  if (SourceKind == kSourceTable) return ReadTableFields();
  return 0;
}

// The separator is guessed from the raw bytes, before any character-set conversion.
int32_t TImporter::ReadTextSample() {
  std::FILE* file = platform::OpenStream(SourceName, "rb");
  if (!file) return -1;
  TextSample.assign(kSampleBytes, '\0');
  TextSample.resize(std::fread(TextSample.data(), 1, kSampleBytes, file));
  std::fclose(file);
  Separator = GuessSeparator(TextSample);
  return 0;
}

std::string TImporter::SampleText(bool ansi) const { return platform::TextFileToAnsi(TextSample, !ansi); }

// A wrong password gives -2 and any other open failure -1. SourceFields is cleared only after the
// open succeeds, so a failed open keeps the previous list. Unreadable fields are skipped, and the
// result is that of closing the relation.
int32_t TImporter::ReadTableFields() {
  const int32_t relation = ZetRltnOpen(SourceName.c_str(), SourcePassword.c_str(), KeyNumber(), 65535);
  if (relation < 1) return relation == kPasswordWrong ? -2 : -1;
  SourceFields.clear();
  if (const int32_t cursor = ZetTableCreate(relation); cursor > 0) {
    for (int32_t i = 1, n = ZetTableGetNumFields(cursor); i <= n; ++i) {
      ZetFieldSpec desc{};
      if (ZetTableGetFieldSpec(cursor, i, &desc) < 0) continue;
      desc.name[kFieldNameChars] = 0;
      SourceFields.emplace_back(desc.name);
    }
    ZetTableDelete(cursor);
  }
  return ZetRltnClose(relation);
}

// On failure, shows the bridge's error text, or the fallbacks, and returns -1 with SourceFields
// unchanged. Picture columns are skipped, so AssignmentArray's positions count only the kept
// columns.
int32_t TImporter::ReadOdbcFields(win::HWND parent) {
  if (!OdbcAvailable) return -2;
  ZetOdbcCursor cursor{};
  cursor.magic = 99;
  cursor.rows = 99;
  if (Bridge->createCursor(SourceName.c_str(), "", "", SqlStatement.c_str(), 1, &cursor) != 0) {
    int32_t code = 0, native = 0;
    char caption[kBridgeTextChars + 1] = "", message[kBridgeTextChars + 1] = "";
    if (Bridge->getLastError) Bridge->getLastError(&code, caption, kBridgeTextChars, &native, message, kBridgeTextChars);
    // A bridge that cannot tell why names the wizard and the source.
    const std::string title = caption[0] ? std::string(caption) : kxapp::LoadText(kStrImportTitle);
    const std::string text = message[0] ? std::string(message) : kxapp::LoadText(kStrCannotOpenSource);
    kxapp::AppMessageBox(parent, text.c_str(), title.c_str(), win::MB_OK | win::MB_ICONEXCLAMATION, 0);
    return -1;
  }
  SourceFields.clear();
  for (int32_t i = 0; i < cursor.columnCount; ++i)
    if (uint16_t(cursor.columns[i].type) != kPictureType)
      SourceFields.emplace_back(std::string(cursor.columns[i].name).substr(0, kFieldNameChars));
  Bridge->deleteCursor(&cursor);
  return 0;
}

int32_t TImporter::ReadSourceFields(win::HWND parent) {
  switch (SourceKind) {
    case kSourceAuto: return -1;  // the source page decides the kind first
    // Reparses the sample in the chosen character set with the current separator and names flag. A
    // table's fields were already read by DetermineSource.
    case kSourceText: SourceFields = ParseFirstLine(SampleText(Ansi), Separator, FirstLineHoldsNames); return 0;
    case kSourceTable: return 0;
    default: return ReadOdbcFields(parent);
  }
}

// Refuses with -1 unless the target has a cursor and one assignment per field, which a field-count
// change after the last reset would break.
int32_t TImporter::Import(ZetProgressProc progress) {
  LastError.clear();
  if (size_t(GetCountTargetFields()) != Assignments.size() || TargetCursor <= 0) {
    LastError = "GetCountTargetFields() == AssignedSourceFieldList->Count";
    return -1;
  }
  // The engine reads up to 1000 map entries, whatever the field count.
  std::vector<int16_t> positions = AssignmentArray();
  // Pads the map with zeros to 1000 entries, and keeps a longer one as it is.
  positions.resize(std::max<size_t>(positions.size(), kMapEntries), 0);
  ZetSetPrimaryTable(TargetCursor);
  int32_t result;
  if (SourceKind == kSourceText || SourceKind == kSourceTable) {
    const auto mode = uint8_t(SourceKind == kSourceText ? Separator : kImportTableMode);
    // A UTF-8 text file is read as such whatever the person chose, as its
    // preview showed it.
    const bool utf8 =
        SourceKind == kSourceText && JudgeTextFile(SourceName, !Ansi) == platform::TextCharset::kUtf8;
    result = ZetTableImport(TargetCursor, Selection.c_str(), SourceName.c_str(), SourcePassword.c_str(), KeyNumber(),
                            mode, positions.data(), FirstLineHoldsNames, utf8 ? ZET_IMPORT_UTF8 : uint8_t(Ansi),
                            progress, 0);
  } else {
    // The engine's ODBC import opens the bridge itself. Its columns are the
    // ones the assignment page paired with the target fields.
    if (OdbcAvailable) Bridge->close();
    result = ZetRltnImportFromOdbc(TargetRelation, SourceName.c_str(), SourcePassword.c_str(), SourceKey.c_str(),
                                   SqlStatement.c_str(), Selection.c_str(), positions.data(), 0, progress);
    // If reopening fails, OdbcAvailable becomes false, so the destructor does not close it again.
    if (OdbcAvailable) OdbcAvailable = Bridge->open() == 0;
  }
  // A positive answer is where the selection did not compile: no import
  // either.
  if (result != 0) {
    // 81 bytes with 80 offered, so the text stays terminated.
    char text[kErrorChars + 1] = "";
    ZetGetLastError(text, kErrorChars);
    LastError = text;
  }
  return result;
}

}  // namespace dataviews
