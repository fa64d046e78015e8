// Fuzzes the mark-up contexts with record values and positions from outside:
// the input is a list of operations (a kind byte, a rectangle of four 16-bit
// words, a format byte and a length-prefixed text). The same operations go
// to a WML deck and to an HTML page (in grid layout when the first byte is
// odd). The deck must stay well-formed (every tag closed in order, no "<" or
// "&" from a text unescaped), whatever the texts hold; the page's grid must
// cover every cell once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/output/formtext.h"
#include "runtime/output/htmlctx.h"
#include "runtime/output/sdlayout.h"
#include "runtime/output/wmlctx.h"

namespace {

using reports::TRect;

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int Word() { return int16_t(Byte() | (Byte() << 8)); }
  std::string Text() {
    std::string text;
    for (int n = Byte(); n > 0 && More(); --n) text += char(Byte() ? data[at - 1] : 'x');
    return text;
  }
};

// Tags balance and no text character escapes: "<" always opens a tag, "&"
// always an entity reference.
bool WellFormed(const std::string& deck) {
  std::vector<std::string> open;
  for (size_t i = 0; i < deck.size(); ++i) {
    if (deck[i] == '&') {
      size_t end = deck.find(';', i);
      if (end == std::string::npos || end - i > 8) return false;
      continue;
    }
    if (deck[i] != '<') continue;
    const size_t end = deck.find('>', i);
    if (end == std::string::npos) return false;
    std::string tag = deck.substr(i + 1, end - i - 1);
    i = end;
    if (tag[0] == '?' || tag[0] == '!' || tag.back() == '/') continue;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
    } else {
      open.push_back(tag.substr(0, tag.find(' ')));
    }
  }
  return open.empty();
}

template <class Context>
void Run(Context& context, Reader in) {
  context.AddFormat(std::make_unique<kxfont::TKxFormat>(0, "a", kxfont::TKxFont("Arial", -57, 0)));
  context.AddFormat(std::make_unique<kxfont::TKxFormat>(9, "b", kxfont::TKxFont("Courier New", -28, 0xFF)));
  context.BeginDocument();
  while (in.More()) {
    const int kind = in.Byte() % 10;
    const int l = in.Word(), t = in.Word(), r = in.Word(), b = in.Word();
    const TRect rect{l, t, r, b};
    const int format = int(in.Byte() % 4) - 1;
    const std::string text = in.Text();
    switch (kind) {
      case 0: context.DrawFormattedText(rect, b, format, format + 1, 0, std::make_unique<reports::TFormattedText>(text.c_str(), 80), nullptr); break;
      case 1: context.AddEdit(rect, text.c_str(), format, text.c_str(), l, t & 1, r & 1); break;
      case 2: context.AddListBox(rect, text.c_str(), format, text.c_str(), t & 1, l, r & 1, b & 1); break;
      case 3: context.AddRadioGroup(rect, text.c_str(), format, text.c_str(), l); break;
      case 4: context.AddCheckBox(rect, text.c_str(), format, text.c_str(), l & 1, t & 1); break;
      case 5: context.SetLink(text.c_str(), ""); break;
      case 6: context.AddImage(l, t, r, b, t & 1, text.c_str(), ""); break;
      case 7: context.BeginCard(text.c_str(), text.c_str(), l & 3, text.c_str()); break;
      case 8: context.MoveTo(l, t); context.TextOut(text.c_str(), -1); break;
      default: context.SelectFormat(format); break;
    }
  }
  context.EndDocument();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Reader in{data + 1, size - 1};
  {
    kxobject::TMemStream out(0, 1024);
    reports::TWMLContext deck("fuzz", &out, "/nonexistent/FUZZ.WML", 1);
    Run(deck, in);
    std::string written(size_t(out.Size), '\0');
    out.Seek(0);
    out.ReadHuge(written.data(), uint32_t(written.size()));
    if (!WellFormed(written)) {
      std::fprintf(stderr, "%s\n", written.c_str());
      std::abort();
    }
  }
  kxobject::TMemStream out(0, 1024);
  reports::THTMLContext page("fuzz", &out, "/nonexistent/FUZZ.HTM", 1);
  if (data[0] & 1) page.BeginLayout({data[0], data[0]});
  Run(page, in);

  // Every cell of the grid is covered once: by a run of empty cells, a box
  // beginning there, or a box spanning it.
  std::vector<TRect> boxes;
  Reader again = in;
  while (again.More() && boxes.size() < 64) {
    again.Byte();
    const int l = again.Word(), t = again.Word(), r = again.Word(), b = again.Word();
    again.Byte();
    again.Text();
    boxes.push_back({l, t, r, b});
  }
  const reports::TGrid grid = reports::LayoutGrid(boxes, {0, 0});
  for (size_t j = 0; j < grid.Rows.size(); ++j) {
    size_t covered = 0;
    for (size_t i = 0; i + 1 < grid.X.size(); ++i) {
      for (const TRect& box : boxes)
        if (box.left <= grid.X[i] && grid.X[i] < box.right && box.top <= grid.Y[j] && grid.Y[j] < box.bottom) {
          ++covered;
          break;
        }
    }
    size_t empty = 0;
    for (const reports::TGridCell& cell : grid.Rows[j]) empty += size_t(cell.Empty);
    if (empty + covered != grid.X.size() - 1) std::abort();
  }
  return 0;
}
