// DrawText layout (rules in drawtext.h).
#include "platform/fonts/drawtext.h"

#include <algorithm>
#include <span>

namespace platform::fonts {

namespace {

constexpr std::string_view kEllipsis = "...";

// Measures along one line, with tabs expanded when asked: to the next of the
// listed stops, beyond them (or without them) to the next multiple of the tab
// width.
struct LineMeasure {
  const TextMeasurer& measurer;
  bool expandTabs;
  int tabWidth;
  std::span<const int> stops = {};

  int Step(int x, char c) const {
    if (c != '\t' || !expandTabs) return x + measurer.CharWidth(static_cast<uint8_t>(c));
    for (int stop : stops)
      if (stop > x) return stop;
    return tabWidth > 0 ? (x / tabWidth + 1) * tabWidth : x;
  }
  int Width(std::string_view text) const {
    int x = 0;
    for (char c : text) x = Step(x, c);
    return x;
  }
};

// A paragraph's shown characters and the positions of "&"-marked ones. A
// paragraph without prefixes is shown as it stands, without a copy.
struct Shown {
  std::string_view text;
  std::string stripped;  // holds text when prefixes were taken out
  std::vector<size_t> marks;
};

void StripPrefixes(std::string_view raw, bool noPrefix, Shown& shown) {
  shown.marks.clear();
  if (noPrefix || raw.find('&') == std::string_view::npos) {
    shown.text = raw;
    return;
  }
  shown.stripped.clear();
  shown.stripped.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&' && i + 1 < raw.size()) {
      ++i;
      if (raw[i] != '&') shown.marks.push_back(shown.stripped.size());
    }
    shown.stripped += raw[i];
  }
  shown.text = shown.stripped;
}

struct Span {
  size_t from, to;
};

// Greedy word breaking of one paragraph into lines no wider than width where
// a blank allows it.
std::vector<Span> BreakWords(const LineMeasure& measure, std::string_view text, int width) {
  std::vector<Span> lines;
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    int x = 0;
    size_t overflow = pos;
    while (overflow < n) {
      x = measure.Step(x, text[overflow]);
      if (x > width) break;
      ++overflow;
    }
    if (overflow == n) {
      lines.push_back({pos, n});
      break;
    }
    size_t end = pos;
    for (size_t b = overflow + 1; b-- > pos + 1;) {
      if (text[b] == ' ') {
        end = b;
        break;
      }
    }
    while (end > pos && text[end - 1] == ' ') --end;
    if (end == pos) {  // no blank to break at: the word stays whole
      end = text.find(' ', overflow);
      if (end == std::string_view::npos) end = n;
    }
    lines.push_back({pos, end});
    pos = end;
    while (pos < n && text[pos] == ' ') ++pos;
  }
  return lines;
}

// Calls each(paragraph) for the paragraphs of a text: split at CR LF, CR or
// LF; none after a final break.
template <typename F>
void ForEachParagraph(std::string_view text, bool singleLine, F&& each) {
  if (singleLine) {
    if (!text.empty()) each(text);
    return;
  }
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      each(text.substr(start));
      break;
    }
    each(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

// The left end of a line of the given width (rule 6).
int LineX(const Rect& rect, int lineWidth, uint32_t format) {
  if (format & win::DT_RIGHT) return rect.right - lineWidth;
  if (format & win::DT_CENTER) return (rect.left + rect.right - lineWidth) / 2;
  return rect.left;
}

// The top of the first line (rule 6).
int FirstLineTop(const Rect& rect, int lineHeight, uint32_t format) {
  const bool singleLine = (format & win::DT_SINGLELINE) != 0, calcRect = (format & win::DT_CALCRECT) != 0;
  if (singleLine && !calcRect) {
    if (format & win::DT_VCENTER) return rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    if (format & win::DT_BOTTOM) return rect.bottom - lineHeight;
  }
  return rect.top;
}

int LineHeight(const win::TEXTMETRIC& tm, uint32_t format) {
  return tm.tmHeight + ((format & win::DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
}

}  // namespace

bool PlainLineOrigin(const TextMeasurer& measurer, std::string_view text, const Rect& rect, uint32_t format,
                     Point* origin, int* lineWidth) {
  if (!(format & win::DT_SINGLELINE) || (format & (win::DT_CALCRECT | win::DT_TABSTOP))) return false;
  if ((format & win::DT_EXPANDTABS) && text.find('\t') != std::string_view::npos) return false;
  if (!(format & win::DT_NOPREFIX) && text.find('&') != std::string_view::npos) return false;
  const int width = measurer.TextWidth(text);
  if ((format & win::DT_END_ELLIPSIS) && width > rect.right - rect.left) return false;
  *origin = {LineX(rect, width, format), FirstLineTop(rect, LineHeight(measurer.Metrics(), format), format)};
  if (lineWidth) *lineWidth = width;
  return true;
}

DrawTextLayout LayoutDrawText(const TextMeasurer& measurer, std::string_view text, const Rect& rect,
                              uint32_t format) {
  int tabChars = 8;
  if (format & win::DT_TABSTOP) {
    tabChars = static_cast<int>((format >> 8) & 0xFF);
    if (tabChars == 0) tabChars = 8;
    format &= ~uint32_t{0xFF00};
  }
  const win::TEXTMETRIC& tm = measurer.Metrics();
  const LineMeasure measure{measurer, (format & win::DT_EXPANDTABS) != 0, tabChars * tm.tmAveCharWidth};
  const bool singleLine = (format & win::DT_SINGLELINE) != 0;
  const bool calcRect = (format & win::DT_CALCRECT) != 0;
  const int lineHeight = LineHeight(tm, format);
  const int width = rect.right - rect.left;
  const bool ellipsis = (format & win::DT_END_ELLIPSIS) != 0;
  const int ellipsisWidth = ellipsis ? measure.Width(kEllipsis) : 0;

  DrawTextLayout layout;
  layout.rect = rect;
  layout.clip = !(format & (win::DT_NOCLIP | win::DT_CALCRECT));
  int y = FirstLineTop(rect, lineHeight, format);
  const int top = y;
  int widest = 0;
  Shown shown;
  std::string cut;  // a line shortened for its ellipsis

  ForEachParagraph(text, singleLine, [&](std::string_view raw) {
    StripPrefixes(raw, (format & win::DT_NOPREFIX) != 0, shown);
    const auto layLine = [&](const Span& span) {
      std::string_view line = shown.text.substr(span.from, span.to - span.from);
      size_t kept = line.size();  // characters of the paragraph that stay shown
      int lineWidth = measure.Width(line);
      if (ellipsis && lineWidth > width) {
        kept = 0;
        for (int x = 0; kept < line.size(); ++kept) {
          x = measure.Step(x, line[kept]);
          if (x + ellipsisWidth > width) break;
        }
        cut.assign(line.substr(0, kept));
        cut += kEllipsis;
        line = cut;
        lineWidth = measure.Width(line);
      }
      const int x = LineX(rect, lineWidth, format);

      // Runs: the whole line, or the pieces between expanded tabs.
      int runX = 0;
      for (size_t runStart = 0;;) {
        const size_t tab = measure.expandTabs ? line.find('\t', runStart) : std::string_view::npos;
        const std::string_view run = line.substr(runStart, tab == std::string_view::npos ? tab : tab - runStart);
        if (!run.empty()) layout.runs.push_back({{x + runX, y}, std::string(run)});
        if (tab == std::string_view::npos) break;
        runX = measure.Step(runX + measurer.TextWidth(run), '\t');
        runStart = tab + 1;
      }

      // The last marked character that lies on this line and is still shown.
      for (auto mark = shown.marks.rbegin(); mark != shown.marks.rend(); ++mark) {
        if (*mark < span.from || *mark >= span.to) continue;
        const size_t at = *mark - span.from;
        if (at < kept) {
          const int ux = x + measure.Width(line.substr(0, at));
          const int uy = y + tm.tmAscent + 1;
          layout.underlines.push_back({ux, uy, ux + measurer.CharWidth(static_cast<uint8_t>(line[at])), uy + 1});
        }
        break;
      }
      layout.lines.push_back({x, y, x + lineWidth, y + tm.tmHeight});
      widest = std::max(widest, lineWidth);
      y += lineHeight;
    };
    std::vector<Span> spans;
    if ((format & win::DT_WORDBREAK) && !singleLine) spans = BreakWords(measure, shown.text, width);
    if (spans.empty()) layLine({0, shown.text.size()});
    for (const Span& span : spans) layLine(span);
  });

  layout.height = layout.lines.empty() ? 0 : y - rect.top;
  if (calcRect) {
    layout.rect.right = rect.left + widest;
    layout.rect.bottom = rect.top + (y - top);
  }
  return layout;
}

Point TabbedTextExtent(const TextMeasurer& measurer, std::string_view text, std::span<const int> tabStops) {
  if (text.empty()) return {0, 0};
  const int defaultWidth = 8 * measurer.Metrics().tmAveCharWidth;
  LineMeasure measure{measurer, true, defaultWidth};
  if (tabStops.size() == 1) measure.tabWidth = tabStops[0] > 0 ? tabStops[0] : defaultWidth;
  else measure.stops = tabStops;
  return {measure.Width(text), measurer.Metrics().tmHeight};
}

}  // namespace platform::fonts
