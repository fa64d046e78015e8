// The help engine and its windows (see helpwnd.h).
#include "platform/help/helpwnd.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "platform/collate.h"
#include "platform/controls/controls.h"
#include "platform/files.h"
#include "platform/dialogs/dialogkit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/print/job.h"
#include "platform/win/accel.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/scrollinfo.h"
#include "platform/win/window.h"

namespace help {

namespace {

constexpr int kContentsId = 100, kSearchId = 101, kBackId = 102, kPrintId = 103, kViewId = 110;
constexpr int kWordId = 200, kListId = 201;
constexpr const char* kViewClass = "QmkHelpTopic";
constexpr const char* kPopupClass = "QmkHelpPopup";
constexpr const char* kStateProp = "qmk.help";
constexpr int kScreenDpi = 96;
constexpr win::COLORREF kHotspotColor = win::RGB(0, 128, 0);
constexpr int kLine = 16;  // one step of the arrows and the wheel, in pixels

// --- laying out and drawing a topic ---

// One piece of a laid-out topic: a word (or words) of one run, a tab's gap
// or a picture, in the layout's coordinates.
struct Piece {
  win::RECT box{};
  const Run* run = nullptr;
  std::string text;
  int ascent = 0;
  int line = 0;       // the line it stands on, counted from 0
  bool mark = false;  // the wrap mark at the end of an example's line (no hotspot)
};

// The mark that ends an example's line which goes on in the next one.
constexpr const char* kWrapMark = "\xBB";

struct Layout {
  std::vector<Piece> pieces;
  int height = 0;
};

win::LOGFONT LogFontOf(const HelpFile& help, const Run& run, int dpi) {
  const Font& f = help.fonts[size_t(run.font)];
  win::LOGFONT lf;
  lf.lfHeight = -FontPixels(f, dpi);
  lf.lfWeight = f.bold ? 700 : 400;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline || (run.link != Link::kNone && run.visible);
  lf.lfStrikeOut = f.strikeOut;
  std::strncpy(lf.lfFaceName, f.face.c_str(), sizeof lf.lfFaceName - 1);
  return lf;
}

win::SIZE PictureSize(const HelpFile& help, int index, int dpi) {
  const Picture& p = help.pictures[size_t(index)];
  const int w = p.width > 0 ? p.width : 32, h = p.height > 0 ? p.height : 32;
  return {w * dpi / p.dpiX, h * dpi / p.dpiY};
}

Layout LayOut(win::Dc& dc, const HelpFile& help, const Topic& topic, int width, int dpi) {
  Layout out;
  const int margin = dpi / 12, right = std::max(width - margin, margin + 1);
  int y = margin;
  size_t lineStart = 0;
  int x = margin, lineAscent = 0, lineDescent = 0, left = margin;
  // Where the paragraph's next line starts (past its leading tabs) and where
  // the line being laid out started.
  int hang = margin, lineBegin = margin;
  bool leading = true;  // nothing but tabs in the paragraph yet
  // An example (a paragraph led by tabs) keeps the room of the wrap mark
  // at the right: a line of it that goes on in the next ends in the mark.
  bool example = false;
  int markWidth = 0;
  int align = 0, line = 0;
  const auto endLine = [&]() {
    int lineEnd = left;
    for (size_t i = lineStart; i < out.pieces.size(); ++i) lineEnd = std::max<int>(lineEnd, out.pieces[i].box.right);
    const int shift = align == 1 ? right - lineEnd : align == 2 ? (right - lineEnd) / 2 : 0;
    for (size_t i = lineStart; i < out.pieces.size(); ++i) {
      Piece& p = out.pieces[i];
      const int h = p.box.bottom - p.box.top;
      p.box.top = y + lineAscent - p.ascent;
      p.box.bottom = p.box.top + h;
      p.box.left += std::max(0, shift);
      p.box.right += std::max(0, shift);
      p.line = line;
    }
    ++line;
    y += std::max(lineAscent + lineDescent, dpi / 8);
    lineStart = out.pieces.size();
    x = lineBegin = hang;
    lineAscent = lineDescent = 0;
  };
  const auto place = [&](const Run& run, std::string text, int w, int ascent, int descent) {
    leading = false;
    const int limit = example ? right - markWidth : right;
    if (x + w > limit && x > lineBegin) {
      if (example) {
        Piece m;
        m.run = &run;
        m.text = kWrapMark;
        m.ascent = ascent;
        m.mark = true;
        m.box = {right - markWidth, 0, right, ascent + descent};
        out.pieces.push_back(std::move(m));
      }
      endLine();
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    }
    Piece p;
    p.run = &run;
    p.text = std::move(text);
    p.ascent = ascent;
    p.box = {x, 0, x + w, ascent + descent};
    out.pieces.push_back(std::move(p));
    x += w;
    lineAscent = std::max(lineAscent, ascent);
    lineDescent = std::max(lineDescent, descent);
  };
  for (const Paragraph& para : topic.paragraphs) {
    left = margin + std::max(0, para.leftIndent) * dpi / 144;
    align = para.align;
    y += std::max(0, para.spaceAbove) * dpi / 144;
    x = hang = lineBegin = left;
    leading = true;
    example = false;
    for (const Run& run : para.runs) {
      if (run.lineBreak && x > left) endLine();
      if (run.tab) {
        const int step = dpi / 2;
        x = left + ((x - left) / step + 1) * step;
        if (leading) hang = std::min(x, right - 1);
        example = example || leading;
      }
      if (run.picture >= 0) {
        const win::SIZE s = PictureSize(help, run.picture, dpi);
        place(run, {}, s.cx, s.cy, 0);
      }
      if (run.text.empty()) continue;
      dc.SelectFont(LogFontOf(help, run, dpi));
      win::TEXTMETRIC tm;
      dc.GetTextMetrics(&tm);
      if (example) {
        win::SIZE s;
        dc.GetTextExtentPoint32(kWrapMark, &s);
        markWidth = std::max<int>(markWidth, s.cx + dpi / 24);
      }
      // Words with the spaces after them, so that a line breaks between them.
      for (size_t i = 0; i < run.text.size();) {
        size_t end = run.text.find(' ', i);
        end = end == std::string::npos ? run.text.size() : run.text.find_first_not_of(' ', end);
        if (end == std::string::npos) end = run.text.size();
        const std::string word = run.text.substr(i, end - i);
        win::SIZE s;
        dc.GetTextExtentPoint32(word, &s);
        place(run, word, s.cx, tm.tmAscent, tm.tmDescent);
        i = end;
      }
    }
    if (x > left || lineStart < out.pieces.size()) endLine();
  }
  out.height = y + margin;
  return out;
}

// A picture in its box: a metafile played into it, a bitmap stretched to
// it (a transparent one's white showing the background), a placeholder
// framed and crossed.
void DrawPicture(win::Dc& dc, const Picture& pic, const win::RECT& box, win::COLORREF background) {
  if (!pic.metafile.empty()) {
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(box.left, box.top, box.right, box.bottom);
    win::POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    dc.LPtoDP(corners);
    // A fixed mapping mode keeps its scale; the scalable ones (and any
    // other value) fill the box.
    const bool fixed = pic.mapMode >= win::MM_TEXT && pic.mapMode < win::MM_ISOTROPIC;
    dc.SetMapMode(fixed ? pic.mapMode : win::MM_ANISOTROPIC);
    dc.SetViewportOrgEx(corners[0].x, corners[0].y);
    if (!fixed) dc.SetViewportExtEx(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
    win::wmf::PlayMetaFile(dc, pic.metafile);
    dc.RestoreDC(saved);
    return;
  }
  if (pic.Placeholder()) {
    dc.FrameRect(box, win::CreateSolidBrush(win::RGB(128, 128, 128)));
    dc.MoveToEx(box.left, box.top);
    dc.LineTo(box.right - 1, box.bottom - 1);
    dc.MoveToEx(box.right - 1, box.top);
    dc.LineTo(box.left, box.bottom - 1);
    return;
  }
  std::vector<uint8_t> info(40);
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) info[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  put(0, 40, 4);
  put(4, uint32_t(pic.width), 4);
  put(8, uint32_t(-pic.height), 4);  // rows from the top
  put(12, 1, 2);
  put(14, 32, 2);
  const uint32_t behind = uint32_t(win::GetRValue(background)) << 16 | uint32_t(win::GetGValue(background)) << 8 |
                          win::GetBValue(background);
  std::vector<uint8_t> bits;
  bits.reserve(pic.pixels.size() * 4);
  for (uint32_t c : pic.pixels) {
    if (pic.transparent && c == 0xFFFFFF) c = behind;
    bits.push_back(uint8_t(c));
    bits.push_back(uint8_t(c >> 8));
    bits.push_back(uint8_t(c >> 16));
    bits.push_back(0);
  }
  win::StretchDIBits(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, 0, pic.width,
                     pic.height, bits, info, win::DIB_RGB_COLORS, win::SRCCOPY);
}

void Draw(win::Dc& dc, const HelpFile& help, const Layout& layout, int dpi, int dy, int firstLine = 0,
          int endLine = INT32_MAX, win::COLORREF background = win::RGB(255, 255, 255)) {
  dc.SetBkMode(win::TRANSPARENT);
  for (const Piece& p : layout.pieces) {
    if (p.line < firstLine || p.line >= endLine) continue;
    win::RECT box = p.box;
    box.top -= dy;
    box.bottom -= dy;
    if (p.run->picture >= 0 && p.text.empty()) {
      DrawPicture(dc, help.pictures[size_t(p.run->picture)], box, background);
      continue;
    }
    win::LOGFONT font = LogFontOf(help, *p.run, dpi);
    if (p.mark) font.lfUnderline = help.fonts[size_t(p.run->font)].underline;
    dc.SelectFont(font);
    const bool hot = p.run->link != Link::kNone && p.run->visible && !p.mark;
    dc.SetTextColor(hot ? kHotspotColor : help.fonts[size_t(p.run->font)].color);
    dc.TextOut(box.left, box.top, p.text);
  }
}

const Piece* PieceAt(const Layout& layout, int x, int y) {
  for (const Piece& p : layout.pieces)
    if (!p.mark && x >= p.box.left && x < p.box.right && y >= p.box.top && y < p.box.bottom) return &p;
  return nullptr;
}

// The hotspot under a point of the layout: a picture's (its rectangle
// scaled with the picture; box becomes it) or a hotspot run's; null for
// none.
const Hotlink* HotlinkAt(const HelpFile& help, const Layout& layout, int x, int y, win::RECT& box) {
  const Piece* p = PieceAt(layout, x, y);
  if (!p) return nullptr;
  box = p->box;
  if (p->run->picture >= 0 && p->text.empty()) {
    const Picture& pic = help.pictures[size_t(p->run->picture)];
    const int w = p->box.right - p->box.left, h = p->box.bottom - p->box.top;
    for (const Hotspot& s : pic.hotspots) {
      if (pic.width <= 0 || pic.height <= 0) break;
      const win::RECT r{p->box.left + s.x * w / pic.width, p->box.top + s.y * h / pic.height,
                        p->box.left + (s.x + s.width) * w / pic.width, p->box.top + (s.y + s.height) * h / pic.height};
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        box = r;
        return &s;
      }
    }
  }
  return p->run->link != Link::kNone ? p->run : nullptr;
}

// The path of a help file another one names: beside it unless the name
// has a path of its own, looked up without regard to case.
std::string Beside(const std::string& file, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] == '/' || (name.size() > 1 && name[1] == ':')) return platform::ResolvePath(name);
  const size_t slash = file.find_last_of('/');
  return platform::ResolvePath((slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name);
}

// Whether a file name names the file at path (its last part, ignoring case).
bool Names(const std::string& name, const std::string& path) {
  const auto last = [](const std::string& s) { return s.substr(s.find_last_of("/\\:") + 1); };
  return platform::Collate(last(name), last(path), true) == 0;
}

// A laid-out topic cut into pages of pageHeight: the top of each page in
// the layout's coordinates and the first line past it. A page breaks
// between lines, never through one; a line taller than a page has a page
// of its own.
struct Page {
  int top = 0;
  int endLine = 0;
};

std::vector<Page> Paginate(const Layout& layout, int pageHeight, int margin) {
  std::vector<std::pair<int, int>> lines;  // top and bottom of each line
  for (const Piece& p : layout.pieces) {
    if (size_t(p.line) >= lines.size()) lines.resize(size_t(p.line) + 1, {INT32_MAX, INT32_MIN});
    auto& [top, bottom] = lines[size_t(p.line)];
    top = std::min<int>(top, p.box.top);
    bottom = std::max<int>(bottom, p.box.bottom);
  }
  std::vector<Page> pages(1);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].first == INT32_MAX) continue;
    if (lines[i].second - pages.back().top > pageHeight && lines[i].first - margin > pages.back().top) {
      pages.back().endLine = int(i);
      pages.push_back({lines[i].first - margin, 0});
    }
  }
  pages.back().endLine = int(lines.size());
  return pages;
}

// --- the keyword and topic choices ---

// "Suchen": the keywords, the list following what is typed (type-ahead).
class SearchDialog final : public dialogs::kit::Dialog {
 public:
  SearchDialog(const HelpFile& help, std::string start) : help_(help), start_(std::move(start)) {}

  platform::DialogTemplate Make() const {
    platform::DialogTemplate t = dialogs::kit::Template("Suchen", 200, 176);
    dialogs::kit::Label(t, 100, "&Geben Sie den Anfang des Suchbegriffs ein:", 6, 6, 188, 9);
    dialogs::kit::Edit(t, kWordId, 6, 17, 188, 12);
    dialogs::kit::List(t, kListId, 6, 33, 188, 116);
    dialogs::kit::Button(t, win::IDOK, "&Anzeigen", 88, 156, 50, 14, true);
    dialogs::kit::Button(t, win::IDCANCEL, "Abbrechen", 144, 156, 50, 14);
    return t;
  }
  // The keyword chosen (an index into the file's keywords), -1 for none.
  int Chosen() const { return chosen_; }

 private:
  void Init() override {
    std::vector<std::string> words;
    for (const Keyword& k : help_.keywords) words.push_back(k.word);
    Fill(kListId, words);
    SetText(kWordId, start_);
    Follow();
  }
  // Selects the first keyword at or after the text typed and shows it at
  // the list's top, the keywords after it below it.
  void Follow() {
    const std::string typed = Text(kWordId);
    size_t i = 0;
    while (i + 1 < help_.keywords.size() && platform::Collate(help_.keywords[i].word, typed, true) < 0) ++i;
    Send(kListId, win::LB_SETCURSEL, help_.keywords.empty() ? win::WPARAM(-1) : i);
    if (!help_.keywords.empty()) Send(kListId, win::LB_SETTOPINDEX, i);
  }
  bool Command(int id, int code) override {
    if (id == kWordId && code == int(win::EN_CHANGE)) {
      if (!updating_) Follow();
      return true;
    }
    if (id == kListId && code == int(win::LBN_SELCHANGE)) {
      updating_ = true;
      SetText(kWordId, Selected(kListId));
      updating_ = false;
      return true;
    }
    if ((id == kListId && code == int(win::LBN_DBLCLK)) || id == win::IDOK) {
      chosen_ = int(Send(kListId, win::LB_GETCURSEL));
      if (chosen_ >= 0) End(win::IDOK);
      return true;
    }
    return false;
  }
  const HelpFile& help_;
  std::string start_;
  int chosen_ = -1;
  bool updating_ = false;
};

// "Themen gefunden": the titles of the topics a keyword leads to.
class TopicsDialog final : public dialogs::kit::Dialog {
 public:
  TopicsDialog(const HelpFile& help, std::vector<int> topics) : help_(help), topics_(std::move(topics)) {}
  platform::DialogTemplate Make() const {
    platform::DialogTemplate t = dialogs::kit::Template("Themen gefunden", 200, 130);
    dialogs::kit::Label(t, 100, "&W\xE4hlen Sie ein Thema aus:", 6, 6, 188, 9);
    dialogs::kit::List(t, kListId, 6, 17, 188, 86);
    dialogs::kit::Button(t, win::IDOK, "&Anzeigen", 88, 110, 50, 14, true);
    dialogs::kit::Button(t, win::IDCANCEL, "Abbrechen", 144, 110, 50, 14);
    return t;
  }
  int Chosen() const { return chosen_; }

 private:
  void Init() override {
    std::vector<std::string> titles;
    for (int t : topics_) titles.push_back(help_.topics[size_t(t)].title);
    Fill(kListId, titles);
    Send(kListId, win::LB_SETCURSEL, 0);
  }
  bool Command(int id, int code) override {
    if ((id == kListId && code == int(win::LBN_DBLCLK)) || id == win::IDOK) {
      const auto i = Send(kListId, win::LB_GETCURSEL);
      if (i >= 0 && size_t(i) < topics_.size()) chosen_ = topics_[size_t(i)];
      End(win::IDOK);
      return true;
    }
    return false;
  }
  const HelpFile& help_;
  std::vector<int> topics_;
  int chosen_ = -1;
};

// --- the help window ---

// A pop-up's topic; any click or key closes it.
struct PopupState {
  const HelpFile* help;
  const Topic* topic;
  Layout layout;
  std::shared_ptr<const HelpFile> other;  // another file's, kept while shown
};

win::LRESULT PopupProc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  auto* s = reinterpret_cast<PopupState*>(win::GetProp(h, kStateProp));
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps;
      if (win::Dc* dc = win::BeginPaint(h, &ps); dc && s) Draw(*dc, *s->help, s->layout, kScreenDpi, 0, 0, INT32_MAX, win::RGB(255, 255, 224));
      win::EndPaint(h, &ps);
      return 0;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_KEYDOWN:
      win::DestroyWindow(h);
      return 0;
    default: return win::DefWindowProc(h, msg, wParam, lParam);
  }
}

// The window of a help file, and a secondary window of it: the same topic
// view, history and print; the main window has the buttons and owns the
// secondary ones (one per name the file defines, made on their first
// jump), a secondary window only "Drucken", its definition's caption, place
// and size and its topic area's colour.
class HelpWindow final : public dialogs::kit::Dialog {
 public:
  HelpWindow(std::string file, std::shared_ptr<const HelpFile> help, HelpWindow* main = nullptr,
             const WindowDef* definition = nullptr)
      : file_(std::move(file)), shared_(std::move(help)), help_(*shared_), main_(main), definition_(definition) {
    if (definition_ && definition_->background) background_ = win::COLORREF(*definition_->background);
  }
  ~HelpWindow() override { ClosePopup(); }

  platform::DialogTemplate Make() const {
    const std::string title = help_.title.empty() ? "Hilfe" : help_.title;
    if (main_) {
      platform::DialogTemplate t =
          dialogs::kit::Template(definition_->caption.empty() ? title : definition_->caption, 240, 160);
      dialogs::kit::Button(t, kPrintId, "&Drucken", 4, 4, 48, 14);
      dialogs::kit::Custom(t, kViewClass, kViewId, 4, 22, 232, 134);
      t.items.back().style |= win::WS_VSCROLL;
      return t;
    }
    platform::DialogTemplate t = dialogs::kit::Template(title, 320, 240);
    t.style |= win::WS_MINIMIZEBOX;
    const char* buttons[] = {"&Inhalt", "&Suchen", "&Zur\374ck", "&Drucken"};
    for (int i = 0; i < 4; ++i) dialogs::kit::Button(t, kContentsId + i, buttons[i], int16_t(4 + 52 * i), 4, 48, 14);
    dialogs::kit::Custom(t, kViewClass, kViewId, 4, 22, 312, 214);
    t.items.back().style |= win::WS_VSCROLL;
    return t;
  }

  const HelpFile& File() const { return help_; }
  std::string Title() const { return shown_ >= 0 ? help_.topics[size_t(shown_)].title : std::string(); }

  // Shows a topic in the window of that name (the main one for "" or a
  // name the file does not define) and brings that window to the front.
  void ShowIn(const std::string& window, int topic) {
    HelpWindow& main = main_ ? *main_ : *this;
    HelpWindow* w = main.Secondary(window, true);
    if (!w) w = &main;
    w->Show(topic);
    win::SetActiveWindow(w->Window());
  }
  // The open secondary window of a name; made when make says so and the
  // file defines the name; null when there is none. "main" (the name of
  // the main window's definition) is the main window.
  HelpWindow* Secondary(const std::string& name, bool make) {
    const WindowDef* definition = name.empty() ? nullptr : help_.Window(name);
    if (main_ || !definition || platform::Collate(name, "main", true) == 0 || !Window()) return nullptr;
    const auto open = secondaries_.find(definition->name);
    if (open != secondaries_.end() && open->second->Window() && win::IsWindow(open->second->Window()))
      return open->second.get();
    if (!make) return nullptr;
    auto w = std::make_unique<HelpWindow>(file_, shared_, this, definition);
    if (!w->Create(w->Make(), Window())) return nullptr;
    w->Place();
    auto& kept = secondaries_[definition->name];
    kept = std::move(w);
    return kept.get();
  }

  // Shows a topic; the one shown before goes into the history.
  void Show(int topic) {
    ClosePopup();
    if (topic < 0 || size_t(topic) >= help_.topics.size()) return;
    if (shown_ >= 0 && shown_ != topic) history_.push_back(shown_);
    shown_ = topic;
    Refresh();
  }
  // A window just opened shows nothing yet: its first topic has no history
  // before it. One whose question may show no topic shows the contents.
  void ShowContentsIfEmpty() {
    if (shown_ < 0) Show(help_.ContentsTopic());
  }
  // Whether a topic for the window of that name shows in the main window.
  bool ShowsInMain(const std::string& window) const {
    return window.empty() || !help_.Window(window) || platform::Collate(window, "main", true) == 0;
  }
  // The number of the help on the help in this file (rule 5).
  void SetHelpOnHelp(uint32_t number) {
    if (number) (main_ ? main_ : this)->helpOnHelp_ = number;
  }
  void ShowHelpOnHelp() {
    HelpWindow& main = main_ ? *main_ : *this;
    const int topic = main.helpOnHelp_ ? help_.TopicOfNumber(int32_t(main.helpOnHelp_)) : -1;
    main.Show(topic >= 0 ? topic : help_.ContentsTopic());
  }
  void Back() {
    ClosePopup();
    if (history_.empty()) return;
    shown_ = history_.back();
    history_.pop_back();
    Refresh();
  }
  void Search(const std::string& start) {
    SearchDialog dialog(help_, start);
    if (dialog.Run(dialog.Make(), Window()) == win::IDOK && dialog.Chosen() >= 0)
      ShowKeyword(help_.keywords[size_t(dialog.Chosen())]);
  }
  // The topics of a keyword: one is shown, several are offered.
  void ShowKeyword(const Keyword& keyword) {
    std::vector<int> topics;
    for (uint32_t offset : keyword.offsets) {
      const int t = help_.TopicAt(offset);
      if (t >= 0 && std::find(topics.begin(), topics.end(), t) == topics.end()) topics.push_back(t);
    }
    if (topics.size() == 1) return Show(topics[0]);
    if (topics.empty()) return;
    TopicsDialog dialog(help_, topics);
    if (dialog.Run(dialog.Make(), Window()) == win::IDOK) Show(dialog.Chosen());
  }
  // Prints the topic shown, every page of it; a print that fails is
  // reported as every print of the program reports it.
  void Print() {
    dialogs::PrintDialogRequest request;
    request.owner = Window();
    if (shown_ < 0 || !dialogs::AskPrintDialog(request)) return;
    if (PrintTopic(request) == kPrintFailed)
      win::MessageBox(Window(), "Drucken nicht m\xF6glich.", "Drucken", win::MB_OK | win::MB_ICONEXCLAMATION);
  }
  // The print: kPrinted, kPrintFailed, or kPrintCancelled when the user
  // cancelled the printer's question for its file.
  enum PrintResult { kPrinted, kPrintFailed, kPrintCancelled };
  PrintResult PrintTopic(const dialogs::PrintDialogRequest& request) {
    const auto dc = win::CreateDC(request.driver.c_str(), request.device.c_str(), request.output.c_str(),
                                  &request.devMode);
    if (!dc) return kPrintFailed;
    const int dpi = std::max(1, dc->GetDeviceCaps(win::LOGPIXELSY));
    const int width = dc->GetDeviceCaps(win::HORZRES), height = dc->GetDeviceCaps(win::VERTRES);
    const Topic& topic = help_.topics[size_t(shown_)];
    const Layout layout = LayOut(*dc, help_, topic, width, dpi);
    // The print question answers the printer's port as its output: only
    // another name is a file to print into.
    const auto printer = platform::print::FindPrinter(request.device);
    const std::string file = printer && request.output == printer->port ? std::string() : request.output;
    const int started = win::StartDoc(*dc, {topic.title, file});
    if (started == win::SP_USERABORT) return kPrintCancelled;
    if (started <= 0) return kPrintFailed;
    int firstLine = 0;
    for (const Page& page : Paginate(layout, height - dpi / 12, dpi / 12)) {
      if (win::StartPage(*dc) <= 0) return win::AbortDoc(*dc), kPrintFailed;
      Draw(*dc, help_, layout, dpi, page.top, firstLine, page.endLine);
      if (win::EndPage(*dc) <= 0) return win::AbortDoc(*dc), kPrintFailed;
      firstLine = page.endLine;
    }
    return win::EndDoc(*dc) > 0 ? kPrinted : kPrintFailed;
  }
  // Closes the window; the main one's secondary windows close with it.
  void Close() {
    ClosePopup();
    for (auto& [name, w] : secondaries_) w->Close();
    if (Window() && win::IsWindow(Window())) win::DestroyWindow(Window());
  }

  // The view's messages.
  win::LRESULT ViewMessage(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    switch (msg) {
      case win::WM_ERASEBKGND: {
        win::RECT r;
        win::GetClientRect(h, &r);
        reinterpret_cast<win::Dc*>(wParam)->FillRect(r, win::CreateSolidBrush(background_));
        return 1;
      }
      case win::WM_PAINT: {
        win::PAINTSTRUCT ps;
        if (win::Dc* dc = win::BeginPaint(h, &ps); dc && shown_ >= 0)
          Draw(*dc, help_, ViewLayout(*dc), kScreenDpi, scroll_, 0, INT32_MAX, background_);
        win::EndPaint(h, &ps);
        return 0;
      }
      case win::WM_MOUSEWHEEL: {
        const int delta = int16_t(wParam >> 16);
        ScrollTo(scroll_ - delta / 120 * 3 * kLine);
        return 0;
      }
      case win::WM_VSCROLL: {
        win::RECT r;
        win::GetClientRect(h, &r);
        const int page = std::max(kLine, r.bottom - kLine);
        switch (win::LOWORD(wParam)) {
          case win::SB_LINEUP: ScrollTo(scroll_ - kLine); break;
          case win::SB_LINEDOWN: ScrollTo(scroll_ + kLine); break;
          case win::SB_PAGEUP: ScrollTo(scroll_ - page); break;
          case win::SB_PAGEDOWN: ScrollTo(scroll_ + page); break;
          case win::SB_TOP: ScrollTo(0); break;
          case win::SB_BOTTOM: ScrollTo(INT32_MAX); break;
          case win::SB_THUMBTRACK:
          case win::SB_THUMBPOSITION: {
            win::SCROLLINFO si;
            si.fMask = win::SIF_TRACKPOS;
            if (win::GetScrollInfo(h, win::SB_VERT, &si)) ScrollTo(si.nTrackPos);
            break;
          }
          default: break;
        }
        return 0;
      }
      case win::WM_SIZE:
        if (!sizing_) ScrollTo(scroll_);
        return 0;
      case win::WM_GETDLGCODE: return win::DLGC_WANTARROWS;
      case win::WM_KEYDOWN: {
        // The keys of every text window: a line, a page, the start and end.
        const std::pair<win::UINT, win::UINT> keys[] = {{win::VK_UP, win::SB_LINEUP},    {win::VK_DOWN, win::SB_LINEDOWN},
                                                        {win::VK_PRIOR, win::SB_PAGEUP}, {win::VK_NEXT, win::SB_PAGEDOWN},
                                                        {win::VK_HOME, win::SB_TOP},     {win::VK_END, win::SB_BOTTOM}};
        for (const auto& [key, request] : keys)
          if (wParam == key) return ViewMessage(h, win::WM_VSCROLL, request, 0);
        if (wParam == win::VK_BACK) Back();
        else if (wParam == win::VK_ESCAPE) Close();
        else if (wParam == win::VK_F1) return win::DefWindowProc(h, msg, wParam, lParam);  // help, rule 5
        return 0;
      }
      case win::WM_SYSCHAR: {
        // The buttons' mnemonics, which the window's keys reach here.
        const char* const letters = "iszd";
        const char* at = std::strchr(letters, std::tolower(int(wParam & 0xFF)));
        if (at && *at && Item(int(kContentsId + (at - letters))))
          win::SendMessage(Window(), win::WM_COMMAND, win::WPARAM(kContentsId + (at - letters)), 0);
        else return win::DefWindowProc(h, msg, wParam, lParam);
        return 0;
      }
      case win::WM_LBUTTONDOWN: {
        ClosePopup();
        win::SetFocus(h);
        if (shown_ < 0) return 0;
        win::Dc* dc = win::GetDC(h);
        const Layout layout = ViewLayout(*dc);
        win::ReleaseDC(h, dc);
        win::RECT box{};
        if (const Hotlink* link = HotlinkAt(help_, layout, win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam) + scroll_, box))
          Follow(*link, h, box);
        return 0;
      }
      default: return win::DefWindowProc(h, msg, wParam, lParam);
    }
  }

  // Runs help macros (see helpwnd.h).
  void RunMacros(const std::string& text);
  // Follows a hotspot: a jump, a pop-up beside box, a macro; into another
  // file that file's window.
  void Follow(const Hotlink& link, win::HWND view, const win::RECT& box);

  win::RECT PieceRect(std::string_view text) {
    if (shown_ < 0) return {};
    win::Dc* dc = win::GetDC(Item(kViewId));
    const Layout layout = ViewLayout(*dc);
    win::ReleaseDC(Item(kViewId), dc);
    for (const Piece& p : layout.pieces)
      if (p.text.starts_with(text)) return {p.box.left, p.box.top - scroll_, p.box.right, p.box.bottom - scroll_};
    return {};
  }
  win::HWND Popup() const { return popupWindow_ && win::IsWindow(popupWindow_) ? popupWindow_ : win::HWND(); }

 private:
  void Init() override { win::SetProp(Item(kViewId), kStateProp, intptr_t(this)); }
  // F1 in the window, or in a dialog it owns, reaches it here (rule 5).
  bool Message(win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT* result) override {
    if (msg != win::WM_HELP) return false;
    ShowHelpOnHelp();
    *result = 1;
    return true;
  }
  bool Command(int id, int) override {
    switch (id) {
      case kContentsId: Show(help_.ContentsTopic()); return true;
      case kSearchId: Search({}); return true;
      case kBackId: Back(); return true;
      case kPrintId: Print(); return true;
      case win::IDCANCEL: Close(); return true;
      default: return false;
    }
  }

  Layout ViewLayout(win::Dc& dc) {
    win::RECT r;
    win::GetClientRect(Item(kViewId), &r);
    return LayOut(dc, help_, help_.topics[size_t(shown_)], r.right, kScreenDpi);
  }

  // Scrolls the view to y, kept between the topic's start and the place
  // where its end meets the view's bottom, and sets the scroll bar to it.
  // Showing or hiding the bar narrows or widens the view, which lays the
  // topic out anew: the second round settles on that layout.
  void ScrollTo(int y) {
    const win::HWND view = Item(kViewId);
    if (!view || shown_ < 0) return;
    sizing_ = true;
    for (int round = 0; round < 2; ++round) {
      win::RECT r;
      win::GetClientRect(view, &r);
      win::Dc* dc = win::GetDC(view);
      const int height = ViewLayout(*dc).height;
      win::ReleaseDC(view, dc);
      scroll_ = std::clamp(y, 0, std::max(0, height - r.bottom));
      win::SCROLLINFO si;
      si.fMask = win::SIF_RANGE | win::SIF_PAGE | win::SIF_POS;
      si.nMin = 0;
      si.nMax = std::max(0, height - 1);
      si.nPage = win::UINT(std::max<int>(0, r.bottom));
      si.nPos = scroll_;
      win::SetScrollInfo(view, win::SB_VERT, si, true);
      win::RECT after;
      win::GetClientRect(view, &after);
      if (after.right == r.right && after.bottom == r.bottom) break;
    }
    sizing_ = false;
    win::InvalidateRect(view, nullptr, true);
  }

  void Refresh() {
    const std::string title = help_.title.empty() ? "Hilfe" : help_.title;
    if (!main_) win::SetWindowText(Window(), shown_ >= 0 ? title + " - " + help_.topics[size_t(shown_)].title : title);
    win::SetFocus(Item(kViewId));
    if (Item(kBackId)) win::EnableWindow(Item(kBackId), !history_.empty());
    ScrollTo(0);
  }

  // A secondary window to its definition's place and size (1024ths of the
  // screen; the whole screen when it is to be maximized; what it does not
  // give as made), kept inside the screen, its view filling it below the
  // button.
  void Place() {
    const int screenW = win::GetSystemMetrics(win::SM_CXSCREEN), screenH = win::GetSystemMetrics(win::SM_CYSCREEN);
    win::RECT r;
    win::GetWindowRect(Window(), &r);
    int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    const auto scaled = [](int units, int screen, int made) { return units >= 0 ? units * screen / 1024 : made; };
    if (definition_->maximize) {
      x = y = 0;
      w = screenW;
      h = screenH;
    } else {
      w = std::clamp(scaled(definition_->width, screenW, w), 120, std::max(120, screenW));
      h = std::clamp(scaled(definition_->height, screenH, h), 80, std::max(80, screenH));
      x = std::clamp(scaled(definition_->x, screenW, x), 0, std::max(0, screenW - w));
      y = std::clamp(scaled(definition_->y, screenH, y), 0, std::max(0, screenH - h));
    }
    win::MoveWindow(Window(), x, y, w, h);
    win::RECT client, button;
    win::GetClientRect(Window(), &client);
    win::GetWindowRect(Item(kPrintId), &button);
    win::POINT corner{button.left, button.bottom};
    win::ScreenToClient(Window(), &corner);
    const int margin = corner.x, top = corner.y + margin;
    win::MoveWindow(Item(kViewId), margin, top, std::max(1, client.right - 2 * margin),
                    std::max(1, client.bottom - top - margin));
  }

  void OpenPopup(const HelpFile& file, int topic, win::HWND view, const win::RECT& below,
                 std::shared_ptr<const HelpFile> other = nullptr) {
    if (topic < 0) return;
    popup_ = std::make_unique<PopupState>();
    popup_->help = &file;
    popup_->topic = &file.topics[size_t(topic)];
    popup_->other = std::move(other);
    constexpr int kWidth = 300;
    win::Dc* dc = win::GetDC(view);
    popup_->layout = LayOut(*dc, file, *popup_->topic, kWidth, kScreenDpi);
    win::ReleaseDC(view, dc);
    win::POINT at{below.left, below.bottom - scroll_ + 4};
    win::ClientToScreen(view, &at);
    popupWindow_ = win::CreateWindowEx(0, kPopupClass, "", win::WS_POPUP | win::WS_BORDER | win::WS_VISIBLE, at.x,
                                       at.y, kWidth + 2, popup_->layout.height + 2, Window(), 0);
    win::SetProp(popupWindow_, kStateProp, intptr_t(popup_.get()));
  }
  void ClosePopup() {
    if (popupWindow_ && win::IsWindow(popupWindow_)) win::DestroyWindow(popupWindow_);
    popupWindow_ = nullptr;
    popup_.reset();
  }

  std::string file_;
  std::shared_ptr<const HelpFile> shared_;  // the file, shared with the secondary windows
  const HelpFile& help_;
  HelpWindow* const main_;              // a secondary window's main one, null in that
  const WindowDef* const definition_;  // a secondary window's definition
  win::COLORREF background_ = win::RGB(255, 255, 255);
  std::map<std::string, std::unique_ptr<HelpWindow>> secondaries_;  // by the definition's name
  int shown_ = -1;
  int scroll_ = 0;
  bool sizing_ = false;  // ScrollTo is setting the bar (its WM_SIZE is its own)
  std::vector<int> history_;
  uint32_t helpOnHelp_ = 0;  // the help on the help's context number (rule 5)
  std::unique_ptr<PopupState> popup_;
  win::HWND popupWindow_ = nullptr;
};

win::LRESULT ViewProc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (auto* w = reinterpret_cast<HelpWindow*>(win::GetProp(h, kStateProp))) return w->ViewMessage(h, msg, wParam, lParam);
  return win::DefWindowProc(h, msg, wParam, lParam);
}

// A macro's name and its arguments without quotes.
struct Macro {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Macro> ParseMacros(const std::string& text) {
  std::vector<Macro> out;
  Macro m;
  std::string piece;
  bool quoted = false, inArgs = false;
  const auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  for (char c : text + ";") {
    if (c == '"' || c == '`' || c == '\'') {
      quoted = c == '"' ? !quoted : c == '`';
      continue;
    }
    if (quoted) {
      piece += c;
    } else if (c == '(' && !inArgs) {
      m.name = trim(piece);
      piece.clear();
      inArgs = true;
    } else if ((c == ',' || c == ')') && inArgs) {
      m.args.push_back(trim(piece));
      piece.clear();
      if (c == ')') inArgs = false;
    } else if (c == ';' && !inArgs) {
      if (m.name.empty()) m.name = trim(piece);
      if (!m.name.empty()) out.push_back(m);
      m = Macro();
      piece.clear();
    } else {
      piece += c;
    }
  }
  return out;
}

bool Named(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (platform::Collate(name, n, true) == 0) return true;
  return false;
}

HelpWindow* Open(dialogs::HelpRequest& request);
void ShowInFile(const std::string& path, const std::string& window, win::HWND owner,
                const std::function<int(const HelpFile&)>& topic);

void HelpWindow::RunMacros(const std::string& text) {
  HelpWindow& main = main_ ? *main_ : *this;
  for (const Macro& m : ParseMacros(text)) {
    const std::string arg = m.args.size() > 1 ? m.args[1] : std::string();
    // The file argument: another help file or this one, perhaps with a
    // window ("file>window").
    const std::string first = m.args.empty() ? std::string() : m.args[0];
    const size_t mark = first.find('>');
    const std::string named = first.substr(0, mark);
    const std::string window = mark == std::string::npos ? std::string() : first.substr(mark + 1);
    const bool elsewhere = !named.empty() && !Names(named, file_);
    if (Named(m.name, {"JC", "JumpContext"})) {
      const int32_t number = int32_t(std::strtol(arg.c_str(), nullptr, 0));
      if (elsewhere)
        ShowInFile(Beside(file_, named), window, Window(), [number](const HelpFile& f) { return f.TopicOfNumber(number); });
      else main.ShowIn(window, help_.TopicOfNumber(number));
    } else if (Named(m.name, {"JI", "JumpId"})) {
      const uint32_t hash = ContextHash(arg);
      if (elsewhere)
        ShowInFile(Beside(file_, named), window, Window(), [hash](const HelpFile& f) { return f.TopicOfContext(hash); });
      else main.ShowIn(window, help_.TopicOfContext(hash));
    } else if (Named(m.name, {"JK", "JumpKeyword"})) {
      for (const Keyword& k : help_.keywords)
        if (platform::Collate(k.word, arg, true) == 0) main.ShowKeyword(k);
    } else if (Named(m.name, {"Contents"})) {
      main.Show(help_.ContentsTopic());
    } else if (Named(m.name, {"Search"})) {
      main.Search({});
    } else if (Named(m.name, {"Back"})) {
      Back();
    } else if (Named(m.name, {"Exit"})) {
      main.Close();
      return;
    } else if (Named(m.name, {"CloseWindow"})) {
      Close();
      return;
    }
  }
}

void HelpWindow::Follow(const Hotlink& link, win::HWND view, const win::RECT& box) {
  if (link.link == Link::kMacro) return RunMacros(link.macro);
  if (link.file.empty()) {
    if (link.link == Link::kJump) ShowIn(link.window, help_.TopicAt(link.target));
    else if (link.link == Link::kPopup) OpenPopup(help_, help_.TopicAt(link.target), view, box);
    return;
  }
  const std::string path = Beside(file_, link.file);
  const uint32_t hash = link.target;
  if (link.link == Link::kJump) {
    ShowInFile(path, link.window, Window(), [hash](const HelpFile& f) { return f.TopicOfContext(hash); });
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto other = in ? HelpFile::Parse(bytes) : std::nullopt;
  if (!other) {
    win::MessageBox(Window(), "Hilfedatei nicht gefunden.", "Hilfe", win::MB_OK | win::MB_ICONEXCLAMATION);
    return;
  }
  auto kept = std::make_shared<const HelpFile>(std::move(*other));
  const int topic = kept->TopicOfContext(hash);
  OpenPopup(*kept, topic >= 0 ? topic : kept->ContentsTopic(), view, box, kept);
}

// --- the engine ---

std::map<std::string, std::unique_ptr<HelpWindow>>& Windows() {
  static std::map<std::string, std::unique_ptr<HelpWindow>> windows;
  for (auto it = windows.begin(); it != windows.end();) {  // drop the windows the user closed
    const win::HWND h = it->second->Window();
    it = h && win::IsWindow(h) ? std::next(it) : windows.erase(it);
  }
  return windows;
}

void RegisterClasses() {
  dialogs::kit::RegisterItemClass(kViewClass, ViewProc, win::RGB(255, 255, 255));
  if (!win::GetClassInfo(kPopupClass, nullptr)) {
    win::WNDCLASS wc;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kPopupClass;
    wc.background = win::RGB(255, 255, 224);
    win::RegisterClass(wc);
  }
}

// The window of the file, opened when needed; null for a missing or damaged
// file (rule 3).
HelpWindow* Open(dialogs::HelpRequest& request) {
  auto& windows = Windows();
  if (auto it = windows.find(request.file); it != windows.end()) return it->second.get();
  std::ifstream in(request.file, std::ios::binary);
  if (!in) return nullptr;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  request.answer = true;
  auto help = HelpFile::Parse(bytes);
  if (!help) {
    win::MessageBox(request.owner, "Hilfedatei " + request.file + " ist besch\xE4""digt.", "Hilfe",
                    win::MB_OK | win::MB_ICONEXCLAMATION);
    return nullptr;
  }
  RegisterClasses();
  auto window = std::make_unique<HelpWindow>(request.file, std::make_shared<const HelpFile>(std::move(*help)));
  if (!window->Create(window->Make(), nullptr)) return nullptr;
  return windows.emplace(request.file, std::move(window)).first->second.get();
}

// Shows a topic of another help file in that file's window (opened when
// needed) or the secondary window of it named: the one topic answers, else
// its contents.
void ShowInFile(const std::string& path, const std::string& window, win::HWND owner,
                const std::function<int(const HelpFile&)>& topic) {
  dialogs::HelpRequest request{owner, path, kHelpContents, 0, {}};
  HelpWindow* w = Open(request);
  if (!w) {
    if (!request.answer)
      win::MessageBox(owner, "Hilfedatei nicht gefunden.", "Hilfe", win::MB_OK | win::MB_ICONEXCLAMATION);
    return;
  }
  const int shown = topic(w->File());
  if (!w->ShowsInMain(window)) w->ShowContentsIfEmpty();
  w->ShowIn(window, shown >= 0 ? shown : w->File().ContentsTopic());
}

// The window of a file that is open: its main one, or for a name its
// secondary window of that name; null for none.
HelpWindow* Find(const std::string& file, const std::string& window) {
  auto& windows = Windows();
  const auto it = windows.find(file);
  if (it == windows.end()) return nullptr;
  return window.empty() ? it->second.get() : it->second->Secondary(window, false);
}

}  // namespace

int FontPixels(const Font& font, int dpi) { return std::max(1, font.halfPoints * dpi / 144); }

namespace {

// Answers a request on a file, the topic shown in its window of that name.
void AnswerIn(dialogs::HelpRequest& request, const std::string& window) {
  request.answer = false;
  if (request.command == kHelpQuit) {
    auto& windows = Windows();
    if (auto it = windows.find(request.file); it != windows.end()) {
      it->second->Close();
      windows.erase(it);
    }
    request.answer = true;
    return;
  }
  HelpWindow* w = Open(request);
  if (!w) return;
  request.answer = true;
  w->SetHelpOnHelp(request.helpOnHelp);
  win::SetActiveWindow(w->Window());
  const HelpFile& help = w->File();
  // A window just opened shows the asked topic first; it shows the contents
  // first only where its answer is not a topic of its own.
  const bool topicOfItsOwn = request.command == kHelpContents || request.command == kHelpContext;
  if (!topicOfItsOwn || !w->ShowsInMain(window)) w->ShowContentsIfEmpty();
  switch (request.command) {
    case kHelpContents: w->ShowIn(window, help.ContentsTopic()); break;
    case kHelpContext: {
      const int topic = help.TopicOfNumber(int32_t(request.data));
      w->ShowIn(window, topic >= 0 ? topic : help.ContentsTopic());
      break;
    }
    case kHelpKey:
    case kHelpPartialKey: {
      const Keyword* exact = nullptr;
      for (const Keyword& k : help.keywords)
        if (platform::Collate(k.word, request.macro, true) == 0) exact = &k;
      if (exact && !request.macro.empty()) w->ShowKeyword(*exact);
      else w->Search(request.macro);
      break;
    }
    case kHelpCommand: w->RunMacros(request.macro); break;
    default: break;
  }
}

}  // namespace

void Answer(dialogs::HelpRequest& request) {
  // "file>window": the topic shows in the file's secondary window.
  const size_t mark = request.file.rfind('>');
  if (mark == std::string::npos || request.file.find('/', mark) != std::string::npos) return AnswerIn(request, {});
  dialogs::HelpRequest asked = request;
  asked.file.erase(mark);
  AnswerIn(asked, request.file.substr(mark + 1));
  request.answer = asked.answer;
}

win::HWND WindowOf(const std::string& file, const std::string& window) {
  HelpWindow* w = Find(file, window);
  return w ? w->Window() : win::HWND();
}

std::string ShownTopic(const std::string& file, const std::string& window) {
  HelpWindow* w = Find(file, window);
  return w ? w->Title() : std::string();
}

win::RECT TextRect(const std::string& file, std::string_view text, const std::string& window) {
  HelpWindow* w = Find(file, window);
  return w ? w->PieceRect(text) : win::RECT{};
}

win::HWND PopupOf(const std::string& file) {
  HelpWindow* w = Find(file, {});
  return w ? w->Popup() : win::HWND();
}

void CloseAll() {
  auto& windows = Windows();
  for (auto& [file, w] : windows) w->Close();
  windows.clear();
}

}  // namespace help
