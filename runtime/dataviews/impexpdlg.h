// The import/export dialog: the file type, text format, separator, header,
// file name, condition and transaction mode with which the data frame
// imports into or exports from a table, with a preview of the file.
//
// What always holds:
//   1. The text-format controls (the character sets, the separators and
//      their label) are enabled exactly while a text file is chosen; the
//      column-name box only while a text file is chosen for an export, so
//      it stays disabled in every state of an import.
//   2. The preview holds at most 255 characters. Importing a text file it
//      is the file's first bytes, as many as the file has up to 255 (empty
//      when the file cannot be read); exporting a text file it is three
//      lines of the sample record in the checked separator's format; with a
//      table file it is empty. It shows neither the character set nor the
//      header.
//   3. OK needs a file name, and when importing a file that exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/toolkit/kxdialogs.h"

namespace dataviews {

// Separators in button order: semicolon, comma, line feed, quotes.
enum class TSeparator { kSemicolon, kComma, kLineFeed, kQuotes };

std::string ExportPreview(TSeparator separator);
std::string ImportPreview(const std::string& path);

struct TImportExportEnables {
  bool textFormat = false, header = false;
  bool operator==(const TImportExportEnables&) const = default;
};
TImportExportEnables ImportExportEnables(bool textFile, bool exporting);

// The transfer record, in the order of the controls.
struct TImportExportRecord {
  uint16_t tableFile = 0, textFile = 0;
  uint16_t dos = 0, windows = 0;
  uint16_t separators[4] = {};
  uint16_t header = 0;
  char fileName[260] = {};
  char condition[256] = {};
  uint16_t transaction = 0;
};
// The controls' parts follow each other without gaps.
static_assert(offsetof(TImportExportRecord, fileName) == 18 && offsetof(TImportExportRecord, transaction) == 534);

class TImportExportDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 10508;
  TImportExportDlg(fw::TWindow* parent, const char* caption, bool exporting);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  bool CanClose() override;

  void EvFileTypeChanged();
  void EvSeparatorChanged();
  void CmBrowse();
  void CmAssistant();

  bool Exporting;

 private:
  bool TextFile() const;
  void ApplyEnables();
  void ShowPreview();
};

}  // namespace dataviews
