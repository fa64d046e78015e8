// The standard controls' window procedures and drawing (see controls.h).
#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/controls/control_base.h"
#include "platform/controls/pertable.h"
#include "platform/controls/scrollbar.h"
#include "platform/controls/tooltip.h"
#include "platform/fonts/font.h"
#include "platform/gdi/dc.h"
#include "platform/win/backend.h"
#include "platform/win/icon.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace win {

namespace {

// What a control keeps between messages; one record serves every kind here.
struct Control : ControlState {
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, as BM_SETCHECK stored it; `pushed` is set
  // while the mouse button or space bar holds the button down.
  int check = BST_UNCHECKED;
  bool pushed = false;
};

// One table, made on first use, holds the records of both statics and buttons.
PerWindow<Control>& Table() {
  static PerWindow<Control> table;
  return table;
}

Control& Make(HWND hwnd) { return Table().Make(hwnd); }
Control* Of(HWND hwnd) { return Table().Of(hwnd); }

// The low four bits of the style are the button kind, e.g. 0x9 an automatic radio button.
DWORD KindOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

// --- drawing ---

// --- Static ---

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The record is made before anything else reads it. Unlike ButtonProc, messages that find no
  // record still reach the switch, so WM_GETDLGCODE and WM_SETTEXT work without one.
  if (msg == WM_NCCREATE) Make(hwnd);
  Control* c = Of(hwnd);
  LRESULT result = 0;
  // Font, focus and enable messages are answered here and never reach the switch below.
  if (c && CommonMessage(hwnd, *c, msg, wParam, lParam, result)) return result;
  switch (msg) {
    // The record is dropped, then DefWindowProc still runs for WM_NCDESTROY.
    case WM_NCDESTROY: Table().Erase(hwnd); break;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT:
      // DefWindowProc stores the text; the repaint shows it, and 1 is answered whatever it
      // returned.
      DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    // Nothing is erased here because the paint fills the background itself through Background.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      if (!c) break;
      PaintWith(hwnd, *c, [&](Dc& dc, RECT r) {
        Background(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
        const DWORD style = StyleOf(hwnd);
        // The low four bits pick the alignment or, with SS_ICON (3), an icon instead of text.
        if ((style & 0xF) == SS_ICON) {
          SIZE size{};
          // The window text names the icon; when its size can't be had nothing is drawn, and the
          // return skips the text in either case.
          if (const HICON icon = LoadIcon(GetWindowText(hwnd)); GetIconSize(icon, &size))
            DrawIconEx(dc, r.left, r.top, icon, size.cx, size.cy);
          return;
        }
        // Word breaking and tab expansion always apply; without SS_CENTER or SS_RIGHT the text is
        // left-aligned.
        UINT format = DT_WORDBREAK | DT_EXPANDTABS;
        if ((style & 0xF) == SS_CENTER) format |= DT_CENTER;
        else if ((style & 0xF) == SS_RIGHT) format |= DT_RIGHT;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        dc.DrawText(GetWindowText(hwnd), &r, format);
      });
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// --- Button ---

bool IsPushKind(DWORD kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }
bool IsRadioKind(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

// An automatic radio button checks itself and clears the automatic radio
// buttons of its group (the run of siblings from a WS_GROUP to the next).
void CheckInGroup(HWND hwnd) {
  // The group is found among the siblings in creation order. For siblings A(WS_GROUP), B, C,
  // D(WS_GROUP), clicking C walks back to A, then forward over A, B and C, and stops at D.
  const std::vector<HWND> siblings = ChildrenInOrder(GetParent(hwnd));
  const auto self = std::find(siblings.begin(), siblings.end(), hwnd);
  // A window that isn't among its parent's children changes nothing.
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && (StyleOf(*it) & WS_GROUP)) break;
    // Only automatic radio buttons of the Button class are touched; each is told through
    // BM_SETCHECK, so its own repaint runs.
    if (KindOf(*it) == BS_AUTORADIOBUTTON && GetClassName(*it) == kButtonClass)
      SendMessage(*it, BM_SETCHECK, *it == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// Automatic kinds change their check state first; BN_CLICKED then goes out for every kind,
// including plain push buttons and manual check boxes.
void Click(HWND hwnd, Control& c) {
  switch (KindOf(hwnd)) {
    // An indeterminate automatic check box also becomes checked, since only BST_CHECKED toggles to
    // unchecked.
    case BS_AUTOCHECKBOX: SendMessage(hwnd, BM_SETCHECK, c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // The state cycles 0 to 1 to 2 and back to 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE: SendMessage(hwnd, BM_SETCHECK, (c.check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON: CheckInGroup(hwnd); break;
  }
  Notify(hwnd, BN_CLICKED);
}

void DrawButtonText(HWND hwnd, Dc& dc, RECT box, UINT format, bool focusRect, bool focused) {
  const std::string text = GetWindowText(hwnd);
  dc.DrawText(text, &box, format);
  // No focus rectangle is drawn around an empty text.
  if (focusRect && focused && !text.empty()) {
    RECT measured = box;
    // DT_CALCRECT only measures: `measured` shrinks to the text's extent, which is then widened by
    // one pixel on each side.
    dc.DrawText(text, &measured, format | DT_CALCRECT);
    const RECT around{measured.left - 1, measured.top, measured.right + 1, measured.bottom};
    dc.DrawFocusRect(around);
  }
}

// An owner-drawn button: the parent draws it with the control's DC.
void AskParentToDraw(HWND hwnd, const Control& c, Dc& dc, RECT r) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = UINT(GetDlgCtrlID(hwnd));
  dis.itemAction = ODA_DRAWENTIRE;
  // For example, a pressed, focused, enabled button gets ODS_SELECTED | ODS_FOCUS, that is 0x11.
  dis.itemState = (c.pushed ? ODS_SELECTED : 0) | (c.focused ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = &dc;
  dis.rcItem = r;
  // The parent receives the control's id in wParam and the record in lParam; the record lives only
  // for this call.
  SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void PaintButton(HWND hwnd, Control& c, Dc& dc, RECT r) {
  const DWORD kind = KindOf(hwnd);
  if (kind == BS_OWNERDRAW) {
    AskParentToDraw(hwnd, c, dc, r);
    return;
  }
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  if (IsPushKind(kind)) {
    Background(hwnd, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
    // Set after Background, so a text colour chosen by the parent is replaced here for push
    // buttons.
    dc.SetTextColor(GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT face = r;
    // The default push button gets an extra one-pixel dark frame, and its face shrinks by one
    // pixel on each side.
    if (kind == BS_DEFPUSHBUTTON) {
      dc.FrameRect(face, CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME)));
      face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    }
    // A pressed button shows a flat shadow frame instead of the raised edge.
    if (c.pushed) {
      dc.FrameRect(face, CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    } else {
      Edge(dc, face, true);
    }
    RECT text{face.left + 2, face.top + 2, face.right - 2, face.bottom - 2};
    // While pressed the text shifts one pixel right and down.
    if (c.pushed) text = {text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
    DrawButtonText(hwnd, dc, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, false, false);
    // Push buttons mark the focus with a rectangle three pixels inside the face rather than around
    // the text.
    if (c.focused) dc.DrawFocusRect({face.left + 3, face.top + 3, face.right - 3, face.bottom - 3});
    return;
  }
  // A group box lies under the controls it frames: it draws no background.
  Background(hwnd, dc, WM_CTLCOLORSTATIC, kind == BS_GROUPBOX ? -1 : COLOR_BTNFACE);
  if (kind == BS_GROUPBOX) {
    // The frame starts half a text line down, so the top edge runs through the label; with a
    // 16-pixel font it starts 8 pixels below the top.
    const int mid = tm.tmHeight / 2;
    const RECT frame{r.left, r.top + mid, r.right, r.bottom};
    dc.FrameRect(frame, CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    // The three frames are drawn in this order so each side ends as a shadow line beside a
    // highlight line; swapping them changes which colour wins.
    dc.FrameRect({frame.left + 1, frame.top + 1, frame.right, frame.bottom},
                 CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT)));
    dc.FrameRect({frame.left, frame.top, frame.right - 1, frame.bottom - 1},
                 CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    const std::string text = GetWindowText(hwnd);
    if (!text.empty()) {
      // The label starts 8 pixels in; after measuring, a strip 2 pixels wider on each side is
      // filled in the face colour so the frame line doesn't cross the text.
      RECT label{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
      dc.DrawText(text, &label, DT_SINGLELINE | DT_CALCRECT);
      dc.FillRect({label.left - 2, label.top, label.right + 2, label.bottom},
                  CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
      dc.DrawText(text, &label, DT_SINGLELINE);
    }
    return;
  }
  // Check boxes and radio buttons: a 13-pixel mark, the text to its right.
  constexpr int kMark = 13;
  // The mark is centred vertically: a 20-pixel-high control gives (20 - 13) / 2 = 3, so the mark
  // spans rows 3 to 15.
  const int top = r.top + (r.bottom - r.top - kMark) / 2;
  const RECT mark{r.left, top, r.left + kMark, top + kMark};
  // The mark is filled with the face colour while pressed or disabled, and the window colour
  // otherwise.
  const COLORREF markFill = GetSysColor(c.pushed || !IsWindowEnabled(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW);
  if (IsRadioKind(kind)) {
    dc.SelectPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    dc.SelectBrush(CreateSolidBrush(markFill));
    dc.Ellipse(mark.left, mark.top, mark.right - 1, mark.bottom - 1);
    if (c.check == BST_CHECKED) {
      dc.SelectPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
      dc.SelectBrush(CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT)));
      // The checked dot is a 4-by-4 ellipse four pixels inside the mark.
      dc.Ellipse(mark.left + 4, mark.top + 4, mark.left + 8, mark.top + 8);
    }
  } else {
    dc.FillRect(mark, CreateSolidBrush(markFill));
    Edge(dc, mark, false);
    if (c.check != BST_UNCHECKED) {
      // An indeterminate box draws the same tick in the shadow colour.
      const int color = c.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW;
      // The tick: three pixels thick, down to the right then up.
      for (int i = 0; i < 7; ++i) {
        const int x = mark.left + 3 + i;
        // Row offsets from the mark's top run 5, 6, 7, 6, 5, 4, 3 for columns 3 to 9, so the tick
        // dips at the third column and climbs.
        const int y = mark.top + (i < 2 ? 5 + i : 9 - i);
        // Each Line is one column wide and three rows tall, which makes the tick three pixels
        // thick.
        Line(dc, x, y, x + 1, y + 3, color);
      }
    }
  }
  // The text begins four pixels right of the mark.
  const RECT text{mark.right + 4, r.top, r.right, r.bottom};
  DrawButtonText(hwnd, dc, text, DT_SINGLELINE | DT_VCENTER, true, c.focused);
}

// An owner-drawn button is answered as a non-default push button, and a group box as a static.
LRESULT DlgCodeOfButton(DWORD kind) {
  if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (kind == BS_PUSHBUTTON || kind == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  if (IsRadioKind(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (kind == BS_GROUPBOX) return DLGC_STATIC;
  return DLGC_BUTTON;
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) Make(hwnd);
  Control* c = Of(hwnd);
  LRESULT result = 0;
  if (c && CommonMessage(hwnd, *c, msg, wParam, lParam, result)) return result;
  // Without a record, for example before WM_NCCREATE, every message goes straight to
  // DefWindowProc.
  if (!c) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY: Table().Erase(hwnd); break;
    case WM_GETDLGCODE: return DlgCodeOfButton(KindOf(hwnd));
    case WM_SETTEXT:
      DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      // The stored value keeps only the low two bits, so 5 becomes 1; the repaint happens only
      // when the state differs.
      if (c->check != int(wParam)) {
        c->check = int(wParam) & 3;
        InvalidateRect(hwnd, nullptr, true);
      }
      return 0;
    // Check state in the low bits with BST_PUSHED (4) and BST_FOCUS (8); checked, focused and not
    // pushed gives 9.
    case BM_GETSTATE: return c->check | (c->pushed ? BST_PUSHED : 0) | (c->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      c->pushed = wParam != 0;
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case BM_SETSTYLE:
      // An owner-drawn button stays one: the default look is its parent's to draw.
      if (KindOf(hwnd) == BS_OWNERDRAW) wParam = (wParam & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW;
      // Only the low 16 bits of the style are replaced, so the WS_* bits in the high word stay; a
      // nonzero lParam repaints.
      SetWindowLongPtr(hwnd, GWL_STYLE, intptr_t((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    case BM_CLICK: Click(hwnd, *c); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Group boxes ignore clicks. Other kinds take the focus and capture the mouse, so the
      // release arrives even outside the button.
      if (KindOf(hwnd) == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      c->pushed = true;
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_LBUTTONUP: {
      // A release without a press that started here is ignored.
      if (!c->pushed) return 0;
      c->pushed = false;
      ReleaseCapture();
      InvalidateRect(hwnd, nullptr, true);
      RECT r;
      GetClientRect(hwnd, &r);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The click counts only when released inside the client area, whose right and bottom edges
      // are excluded.
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) Click(hwnd, *c);
      return 0;
    }
    case WM_KEYDOWN:
      // A space press only shows the button pushed; the click waits for the release, and other
      // keys go to DefWindowProc.
      if (wParam == VK_SPACE) {
        c->pushed = true;
        InvalidateRect(hwnd, nullptr, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && c->pushed) {
        c->pushed = false;
        InvalidateRect(hwnd, nullptr, true);
        Click(hwnd, *c);
      }
      return 0;
    // Characters are swallowed, so the space that pushes the button goes no further.
    case WM_CHAR: return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWith(hwnd, *c, [&](Dc& dc, RECT r) { PaintButton(hwnd, *c, dc, r); }); return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// The static flag makes registration happen once per process; later calls return at once.
void RegisterControlClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  struct Kind {
    const char* name;
    WNDPROC proc;
    UINT style;
  };
  // Button, edit, list box and combo box get CS_DBLCLKS, so a quick second press arrives as
  // WM_LBUTTONDBLCLK, which ButtonProc treats as a press; statics don't.
  for (const Kind& k : {Kind{kStaticClass, StaticProc, 0}, Kind{kButtonClass, ButtonProc, CS_DBLCLKS},
                        Kind{kEditClass, EditProc, CS_DBLCLKS}, Kind{kListBoxClass, ListBoxProc, CS_DBLCLKS},
                        Kind{kComboBoxClass, ComboBoxProc, CS_DBLCLKS}}) {
    WNDCLASS wc;
    wc.style = k.style;
    wc.lpfnWndProc = k.proc;
    wc.lpszClassName = k.name;
    RegisterClass(wc);
  }
  RegisterToolTipClass();
  RegisterScrollBarClass();
  RegisterRichEditClass();
}

std::vector<HWND> ChildrenInOrder(HWND parent) {
  std::vector<HWND> list = GetChildren(parent);
  // GetChildren lists the topmost child first and each new child goes on top, so the reversal
  // gives creation order.
  std::reverse(list.begin(), list.end());
  return list;
}

uint8_t MnemonicOf(std::string_view text) {
  // The loop stops one character short, so a trailing "&" names nothing: "Save&" gives 0.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // "a&&b&c" skips the doubled pair and answers the folded 'c'.
    if (text[i + 1] != '&') return FoldChar(uint8_t(text[i + 1]));
    ++i;
  }
  return 0;
}

}  // namespace win
