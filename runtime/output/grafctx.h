// The graphical context: renders a document by drawing on a device-context
// pair (TKxDC): texts through the formatted-text layout, pictures through
// the toolkit's graphics, and lines, rectangles, clipping, mapping and
// drawing objects straight through to the pair. It serves the printer, the
// print preview's metafiles and every window a page is drawn on.
//
// What always holds:
//   1. The context owns its pair; replacing it deletes the old one. Both
//      constructors set the transparent background mode.
//   2. Fonts[i] is format i's font for the attribute DC, made by
//      PrepareFonts; fonts exist between BeginDocument and EndDocument.
//      Selecting a format without a font (out of range, not prepared) keeps
//      the DC's font: no index is used unchecked.
//   3. SelectFormat changes the DC only when the index differs from the one
//      selected; the text colour follows the format only on a device with
//      more than two colours (NUMCOLORS above 2, or -1 for more than 256):
//      a monochrome printer keeps black.
//   4. Every clip DrawText and DrawFormattedText set is reset to the
//      30000 x 30000 page before they return; a right-aligned text's clip
//      reaches one unit past the rectangle, so its last pixel stays, and
//      DrawText's clip reaches at least the font's cell height (tmHeight)
//      below the rectangle's top, so a line is never cut inside its own
//      height (a field lower than its font keeps its descenders). A text
//      that lies within that clip anyway is drawn without one (and the DC's
//      clip stays as it was): the page shows the same, and a printed page
//      carries no clip path for each of its texts.
//   5. Measuring happens on the attribute DC, drawing on the output DC, so
//      a metafile recorded with a printer's metrics lays out as printed.
//   6. A tab in a text drawn (DrawText, TextOut) is drawn as a blank, as a
//      formatted text draws its lines: no font has a glyph for it, so the
//      printer, the preview and a PDF show the same blank, never a box.
//
// Its folder, runtime/output, is the layer of what forms and reports draw and
// print into: it knows the toolkit only, never data, forms or reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxdc.h"

namespace reports {

// The page ResetClip selects.
inline constexpr int kResetClipExtent = 30000;

class TGraphicalContext : public TSgmlContext {
 public:
  // Takes the pair over.
  TGraphicalContext(const char* name, std::unique_ptr<kxobject::TKxDC> dc);
  // A pair with dc as output and attribute DC (dc is not owned).
  TGraphicalContext(const char* name, win::Dc& dc);
  ~TGraphicalContext() override;

  void SetDC(std::unique_ptr<kxobject::TKxDC> dc);

  void BeginDocument() override;
  void EndDocument() override;
  void PrepareFonts(int16_t a, int16_t b, int16_t c, int16_t d) override;
  void SelectFormat(int index) override;
  void DrawFormattedText(const TRect& rect, int bottom, int format, int align, TColor background,
                         std::unique_ptr<TFormattedText> text, int* nextLine) override;
  void DrawText(const TRect& rect, int format, int align, TColor background, const char* text) override;
  void DrawPictureFile(const TRect& rect, bool stretch, const char* fileName, const char* altText) override;
  void DrawPictureData(const TRect& rect, bool stretch, int pictureType, kxobject::TKxStream& stream,
                       const char* altText) override;
  void DrawGraphic(const TRect& rect, bool stretch, kxobject::TKxGraphic* graphic, const char* altText) override;
  int TextOut(const char* text, int length) override;
  bool MoveTo(int x, int y) override;
  bool LineTo(int x, int y) override;
  bool Rectangle(int left, int top, int right, int bottom) override;
  TSize GetTextExtent(const char* text, int length) override;
  TSize GetTabbedTextExtent(const char* text, int length, int tabCount, const int* tabStops) override;
  int GetLineHeight() override;
  bool GetTextMetrics(win::TEXTMETRIC& metrics) override;
  int IntersectClip(int left, int top, int right, int bottom) override;
  void ResetClip() override;
  int SelectClipRgn(const win::Region* region) override;
  bool DPtoLP(win::POINT* points, int count) override;
  bool LPtoDP(win::POINT* points, int count) override;

  kxobject::TKxDC* GetDC() override { return dc_.get(); }
  win::Dc* GetAttributeDC() override { return dc_->GetAttributeDC(); }
  win::Dc* GetOutputDC() override { return dc_->GetOutputDC(); }
  int GetDeviceCaps(int index) override { return dc_->GetDeviceCaps(index); }
  TColor GetTextColor() override { return dc_->GetTextColor(); }
  int DrawTextInRect(const char* text, int count, const TRect& rect, uint32_t flags) override;
  int SaveDC() override { return dc_->SaveDC(); }
  bool RestoreDC(int level) override { return dc_->RestoreDC(level); }
  void SelectBrush(const win::Brush& brush) override { dc_->SelectBrush(brush); }
  void SelectPen(const win::Pen& pen) override { dc_->SelectPen(pen); }
  void SelectFont(const win::LOGFONT& font) override { dc_->SelectFont(font); }
  void SelectPalette(std::shared_ptr<const win::Palette> palette, bool forceBackground) override {
    dc_->SelectPalette(std::move(palette), forceBackground);
  }
  void SelectStockObject(int index) override { dc_->SelectStockObject(index); }
  void RestoreBrush() override { dc_->RestoreBrush(); }
  void RestoreFont() override { dc_->RestoreFont(); }
  void RestorePen() override { dc_->RestorePen(); }
  TColor SetBkColor(TColor color) override { return dc_->SetBkColor(color); }
  int SetBkMode(int mode) override { return dc_->SetBkMode(mode); }
  uint32_t SetTextAlign(uint32_t flags) override { return dc_->SetTextAlign(flags); }
  TColor SetTextColor(TColor color) override { return dc_->SetTextColor(color); }
  int SetMapMode(int mode) override { return dc_->SetMapMode(mode); }
  bool SetWindowExt(int cx, int cy) override { return dc_->SetWindowExt(cx, cy), true; }
  bool SetWindowOrg(int x, int y) override { return dc_->SetWindowOrg(x, y), true; }
  bool OffsetWindowOrg(int dx, int dy) override { return dc_->OffsetWindowOrg(dx, dy), true; }
  bool SetViewportExt(int cx, int cy) override { return dc_->SetViewportExt(cx, cy), true; }
  bool SetViewportOrg(int x, int y) override { return dc_->SetViewportOrg(x, y), true; }

  // Format i's font (invariant 2).
  std::vector<win::LOGFONT> Fonts;

 private:
  // The format's colour as the text colour; background transparent.
  void UseFormatColor(int format);
  void DrawPicture(const TRect& rect, bool stretch, kxobject::TKxGraphic& graphic);
  std::unique_ptr<kxobject::TKxDC> dc_;
};

}  // namespace reports
