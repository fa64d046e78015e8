// The spooler: where printed pages go. A report run or an engine print job
// opens a document, then pages; every page is drawn on an output context
// (the page context) that the spooler makes when the page begins and
// deletes when it ends, and the spooler sends the page on: to a printer,
// into the print preview as a metafile, or into a stream as a document.
//
// Every spooler measures on an information DC of its printer, and maps the
// page so that logical (0, 0) is the paper's top-left corner: in device
// pixels (units 1, as constructed) or in 0.1 mm with y growing downwards
// (units 0, what report runs and engine jobs set).
//
// What always holds:
//   1. State is 1 idle, 2 document open, 3 page open; 0 only when the
//      constructor could not make what the spooler needs (its information
//      DC, a printer spooler's printer DC). Ready() is State != 0, and the
//      MDI client deletes a spooler that is not ready.
//   2. The page context exists exactly while the page is open (state 3);
//      GetPageContext answers null otherwise. The spooler owns it.
//   3. BeginPage answers false, and the page stays closed, when the spooler
//      has nothing to draw on (no DC, no stream): the run then stops. It
//      never makes a page context over nothing.
//   4. The page size is the paper's size in the current units; SetUnits
//      redoes the mapping at once, so a size read after it is current.
//   5. PageCount counts the pages begun since BeginDoc; FirstPage and
//      LastPage bound what a preview shows, and RestartRequest is the
//      preview's asking for an earlier page (BeginDoc clears it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/dc.h"
#include "runtime/reports/sgmlctx.h"
#include "runtime/toolkit/kxmdi.h"
#include "runtime/toolkit/kxprint.h"

namespace reports {

// Spooler states.
inline constexpr int32_t kSpoolerBroken = 0;
inline constexpr int32_t kSpoolerIdle = 1;
inline constexpr int32_t kSpoolerDocument = 2;
inline constexpr int32_t kSpoolerPage = 3;

// Units of SetUnits.
inline constexpr int kUnitsTenthMillimetre = 0;
inline constexpr int kUnitsDevice = 1;

class TSpooler : public kxmdi::TSpooler {
 public:
  // printer is not owned and outlives the spooler; the information DC is
  // made from its driver, device, output and device mode.
  explicit TSpooler(kxobject::TKxPrinter* printer);
  ~TSpooler() override;
  TSpooler(const TSpooler&) = delete;
  TSpooler& operator=(const TSpooler&) = delete;

  bool Ready() const override { return State != kSpoolerBroken; }

  // 0 (derived spoolers: -1 when the document cannot be started).
  virtual int16_t BeginDoc();
  // true when the page is open.
  virtual bool BeginPage();
  // code: the last-page flag as the run gives it; answers the device's
  // end-of-page result (0 in the base).
  virtual int16_t EndPage(int16_t code);
  // 1 in the base; derived spoolers answer the device's result.
  virtual int16_t EndDoc();
  virtual void SetUnits(int units);
  virtual void GetPageSize(TSize& size);
  virtual void SetMapping();
  // Selects PageFont (when set) into the page's output / restores it.
  virtual void SelectPageFont();
  virtual void RestorePageFont();

  TSgmlContext* GetPageContext() const { return PageContext.get(); }
  win::Dc* GetInfoDC() const { return InfoDC.get(); }

  int32_t State = kSpoolerIdle;
  int32_t PageWidth = 0, PageHeight = 0;
  const win::LOGFONT* PageFont = nullptr;  // not owned
  int16_t PageCount = 0;
  int32_t FirstPage = 1, LastPage = 2147483647;
  int32_t RestartRequest = 0;
  std::string DocName, OutputName;
  kxobject::TKxPrinter* Printer;
  int32_t DeviceUnits = kUnitsDevice;

 protected:
  // The context of the page being begun; null when there is nothing to draw
  // on (rule 3).
  virtual std::unique_ptr<TSgmlContext> CreatePageContext() = 0;
  // The DC pages are drawn on (null without one): SetMapping copies the
  // mapping to it.
  virtual win::Dc* OutputDC() { return nullptr; }

  std::unique_ptr<TSgmlContext> PageContext;
  std::unique_ptr<win::Dc> InfoDC;
};

}  // namespace reports
