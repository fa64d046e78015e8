// The import wizard: six pages over one import engine (importer.h) through
// which the user imports records into the table of a data frame. The pages
// are the source, the text format, the SQL statement, the field
// assignment, the selection and the import itself.
//
// What always holds:
//   1. From the source page the wizard goes to the text-format page for a
//      text file, to the assignment page for a table file and to the SQL
//      page for an ODBC source; from the text-format and SQL pages to the
//      assignment page; from every other page to the next one.
//   2. A page is left only when what it collected holds: a source that can
//      be opened, source fields that can be read, at least one field
//      assigned, a selection that compiles. A refusal names why and keeps the page. The pattern the
//      source page shows for a file kind ("Text-Datei (*.TXT)") left
//      standing is no name: "Geben Sie einen Quellnamen an.", as for an
//      empty one.
//   3. The preview of the text-format page shows the sample in the chosen
//      character set, made anew from the file's bytes at every choice, so
//      going back and forth shows the file's own characters again; a UTF-8
//      file shows as UTF-8 whatever the choice, as the import reads it.
//      Every line end of the file is a line of the preview.
//   4. Every assignment line reads "TARGET" or "TARGET := SOURCE", one per
//      target field in field order, and says what the importer holds. An
//      assignment by name that finds no name says so.
//   5. The import runs with the frame disabled and ends with it enabled
//      and the focus back where it was (off Next when Next was disabled);
//      the wizard ends with OK only when the engine's import succeeded.
//      A failed import keeps the wizard on the import page with Next
//      disabled and runs no more from there (neither by Next nor by Enter),
//      since the records it appended before the failure stay; going back
//      and forward to the page again allows a new run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/dataviews/importer.h"
#include "runtime/toolkit/kxprogress.h"
#include "runtime/toolkit/kxwizard.h"

namespace dataviews {

// Pages in the order they are added.
constexpr int kPageSource = 0, kPageTextFormat = 1, kPageSql = 2, kPageAssignment = 3, kPageSelection = 4,
              kPageImport = 5;
constexpr int kImportPageCount = 6;

// The page after page for the source kind (rule 1); 0 stays on the source
// page while the kind is still automatic.
int NextImportPage(int page, int32_t sourceKind);
// The line of target field index on the assignment page (rule 4).
std::string AssignmentLine(const TImporter& importer, int32_t index);
// Assigns to every target field the first source field whose name, with
// blanks as "_", equals the target's name ignoring case; answers how many
// it assigned.
int32_t AssignByName(TImporter& importer);
// Assigns source field i to target field i below both counts, leaving out
// empty source entries.
void AssignByOrder(TImporter& importer);
// The text of an ODBC entry of the source list up to its "(".
std::string OdbcSourceName(const std::string& entry);

// A page of the wizard: entered when it is shown, left through CanClose.
class TImportPage : public kxdlg::TAssistentDlg {
 public:
  TImportPage(fw::TWindow* parent, int index, TImporter* importer);
  virtual void Enter() {}

 protected:
  TImporter* Importer;
};

class TImportPageSourceFormat : public TImportPage {
 public:
  TImportPageSourceFormat(fw::TWindow* parent, TImporter* importer) : TImportPage(parent, kPageSource, importer) {}
  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  bool CanClose() override;

 private:
  void ApplySelection();
  void Browse();
};

class TImportPageTextFormat : public TImportPage {
 public:
  TImportPageTextFormat(fw::TWindow* parent, TImporter* importer) : TImportPage(parent, kPageTextFormat, importer) {}
  void Enter() override;
  bool Find(fw::TEventInfo& e) override;
  bool CanClose() override;

 private:
  void ShowSample(bool ansi);
  void CharsetClicked();
};

class TImportPageSQLQuery : public TImportPage {
 public:
  TImportPageSQLQuery(fw::TWindow* parent, TImporter* importer) : TImportPage(parent, kPageSql, importer) {}
  void Enter() override;
  bool CanClose() override;
};

class TImportPageFieldAssignment : public TImportPage {
 public:
  TImportPageFieldAssignment(fw::TWindow* parent, TImporter* importer)
      : TImportPage(parent, kPageAssignment, importer) {}
  void Enter() override;
  bool CanClose() override;
  bool Find(fw::TEventInfo& e) override;

 private:
  void Toggle();
  void RemoveAll();
  void ByName();
  void ByOrder();
  // Rewrites every line and selects the target line.
  void ShowLines(int selected);
};

class TImportPageSelection : public TImportPage {
 public:
  TImportPageSelection(fw::TWindow* parent, TImporter* importer) : TImportPage(parent, kPageSelection, importer) {}
  void Enter() override;
  bool CanClose() override;
};

class TImportPageImport : public TImportPage {
 public:
  TImportPageImport(fw::TWindow* parent, TImporter* importer);
  void SetupWindow() override;
  void Enter() override;
  // Runs the import with the progress bar; its result. Once an import
  // failed it does not run again until the page is entered anew (rule 5).
  int32_t RunImport();

 private:
  kxprogress::TProgressBar* Progress;
  bool Failed = false;
};

class TImportBrownie : public kxdlg::TAssistentWnd {
 public:
  explicit TImportBrownie(fw::TWindow* parent);
  ~TImportBrownie() override;

  void SetTargetRelation(int32_t relation) { Importer->SetTargetRelation(relation); }
  TImporter& GetImporter() { return *Importer; }
  int GetNextPage() override;
  bool CanFinish() override;
  void PageSelected(int index) override;

 private:
  std::unique_ptr<TImporter> Importer;
  TImportPageImport* ImportPage;
};

}  // namespace dataviews
