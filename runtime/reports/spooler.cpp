#include "runtime/reports/spooler.h"

#include <span>

#include "platform/gdi/wingdi.h"
#include "platform/print/printers.h"

namespace reports {

TSpooler::TSpooler(kxobject::TKxPrinter* printer) : Printer(printer) {
  if (printer)
    InfoDC = win::CreateIC(printer->Driver.c_str(), printer->Device.c_str(), printer->Output.c_str(),
                           printer->DevMode.get());
  if (!InfoDC) {
    State = kSpoolerBroken;
    return;
  }
  SetMapping();
}

TSpooler::~TSpooler() = default;

int16_t TSpooler::BeginDoc() {
  State = kSpoolerDocument;
  RestartRequest = 0;
  PageCount = 0;
  return 0;
}

bool TSpooler::BeginPage() {
  PageContext = CreatePageContext();
  if (!PageContext) return false;
  State = kSpoolerPage;
  SetMapping();
  ++PageCount;
  return true;
}

int16_t TSpooler::EndPage(int16_t) {
  PageContext.reset();
  State = kSpoolerDocument;
  return 0;
}

int16_t TSpooler::EndDoc() {
  State = kSpoolerIdle;
  return 1;
}

void TSpooler::SetUnits(int units) {
  DeviceUnits = units;
  SetMapping();
}

void TSpooler::GetPageSize(TSize& size) {
  size.cx = PageWidth;
  size.cy = PageHeight;
}

void TSpooler::SetMapping() {
  if (!InfoDC) return;
  win::Dc& ic = *InfoDC;
  const int resX = ic.GetDeviceCaps(win::HORZRES), resY = ic.GetDeviceCaps(win::VERTRES);
  const int sizeX = ic.GetDeviceCaps(win::HORZSIZE) * 10, sizeY = ic.GetDeviceCaps(win::VERTSIZE) * 10;
  // The unprintable margins, from device pixels into 0.1 mm.
  const int marginX = sizeX ? win::MulDiv(ic.GetDeviceCaps(win::PHYSICALOFFSETX), sizeX, resX) : 0;
  const int marginY = sizeY ? win::MulDiv(ic.GetDeviceCaps(win::PHYSICALOFFSETY), sizeY, resY) : 0;
  ic.SetMapMode(win::MM_ANISOTROPIC);
  ic.SetViewportOrgEx(0, 0);
  ic.SetViewportExtEx(resX, resY);
  ic.SetWindowOrgEx(marginX, marginY);
  ic.SetWindowExtEx(sizeX ? sizeX : 1, sizeY ? sizeY : 1);

  int code = 0, paperWidth = 0, paperHeight = 0;
  if (Printer) Printer->GetPaperSize(code, paperWidth, paperHeight);
  win::POINT corners[2] = {{0, 0}, {paperWidth, paperHeight}};
  ic.LPtoDP(std::span<win::POINT>(corners));
  const int extentX = corners[1].x - corners[0].x, extentY = corners[1].y - corners[0].y;

  if (DeviceUnits == kUnitsDevice) {
    PageWidth = extentX;
    PageHeight = extentY;
    ic.SetMapMode(win::MM_TEXT);
    ic.SetViewportOrgEx(corners[0].x, corners[0].y);
    ic.SetWindowOrgEx(0, 0);
  } else {
    PageWidth = paperWidth;
    PageHeight = paperHeight;
    ic.SetMapMode(win::MM_ANISOTROPIC);
    ic.SetViewportOrgEx(corners[0].x, corners[0].y);
    ic.SetViewportExtEx(extentX ? extentX : 1, extentY ? extentY : 1);
    ic.SetWindowOrgEx(0, 0);
    ic.SetWindowExtEx(paperWidth ? paperWidth : 1, paperHeight ? paperHeight : 1);
  }

  if (win::Dc* out = OutputDC()) {
    out->SetMapMode(ic.GetMapMode());
    out->SetViewportOrgEx(ic.GetViewportOrg().x, ic.GetViewportOrg().y);
    out->SetViewportExtEx(ic.GetViewportExt().cx, ic.GetViewportExt().cy);
    out->SetWindowOrgEx(ic.GetWindowOrg().x, ic.GetWindowOrg().y);
    out->SetWindowExtEx(ic.GetWindowExt().cx, ic.GetWindowExt().cy);
  }
}

void TSpooler::SelectPageFont() {
  if (PageFont && PageContext) PageContext->SelectFont(*PageFont);
}

void TSpooler::RestorePageFont() {
  if (PageFont && PageContext) PageContext->RestoreFont();
}

}  // namespace reports
