#include "engine/interface/memohtml.h"

#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/base/dynstr.h"
#include "engine/base/ramfiles.h"
#include "engine/base/uppercas.h"
#include "engine/interface/textparser.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable.h"

namespace Html {

namespace {

constexpr int kCannotCreate = 1;
constexpr uint16_t kErrIllegalOp = 34;
constexpr std::string_view kBlack = "#000000";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UPPERCAS::UpCaseChar(c);
  return out;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first position from p on that holds no blank (the end when none).
size_t SkipBlanks(std::string_view text, size_t p) {
  while (p < text.size() && Blank(text[p])) ++p;
  return p;
}

// Where the attribute of that name starts in the upper-cased tag, the tag
// read as ReplaceValue reads it: the tag's name, then attributes, each a
// name, blanks, "=", blanks and a value (in double quotes, or up to the next
// blank); npos when no attribute with a value bears the name. A name inside
// another attribute's value (alt="BGCOLOR=...", background= text=x) or a
// longer name that ends in it ("DATASRC") does not count.
size_t FindAttribute(std::string_view upper, std::string_view name) {
  size_t p = 0;
  while (p < upper.size() && !Blank(upper[p])) ++p;
  while ((p = SkipBlanks(upper, p)) < upper.size()) {
    const size_t start = p;
    while (p < upper.size() && !Blank(upper[p]) && upper[p] != '=') ++p;
    const size_t equals = SkipBlanks(upper, p);
    if (equals >= upper.size() || upper[equals] != '=') continue;
    if (upper.substr(start, p - start) == name) return start;
    p = SkipBlanks(upper, equals + 1);
    if (p < upper.size() && upper[p] == '"') {
      const size_t close = upper.find('"', p + 1);
      p = close == std::string_view::npos ? upper.size() : close + 1;
    } else {
      while (p < upper.size() && !Blank(upper[p])) ++p;
    }
  }
  return std::string_view::npos;
}

// Replaces the value of the attribute found at position at of the tag:
// from its "=", blanks and an opening quote are skipped, and everything up to
// and including the closing quote (or, unquoted, up to the next blank or the
// end of the tag) gives way to ="value".
void ReplaceValue(std::string& tag, size_t at, std::string_view value) {
  const size_t equals = tag.find('=', at);
  if (equals == std::string::npos) return;
  const size_t p = SkipBlanks(tag, equals + 1);
  size_t end;
  if (p < tag.size() && tag[p] == '"') {
    end = tag.find('"', p + 1);
    end = end == std::string::npos ? tag.size() : end + 1;
  } else {
    end = p;
    while (end < tag.size() && !Blank(tag[end])) ++end;
  }
  tag.replace(equals, end - equals, "=\"" + std::string(value) + "\"");
}

// The memo's text as the reader hands it out.
std::string FlattenMemo(const dynstr::LineNode* chain) {
  std::string text;
  for (const dynstr::LineNode* node = chain; node; node = node->next.get()) {
    text += node->text.view();
    if (node->continued == RamFiles::kLineEnded)
      text += "\r\n";
    else if (node->continued == RamFiles::kLineCutAtBlank)
      text += ' ';
  }
  return text;
}

int WriteFromHook(int slot, uint16_t field, const ShortStr* texts) {
  return WriteMemoPage(slot, field, texts[0].view(), texts[1].view(), texts[3].view(), texts[4].view());
}

}  // namespace

std::string BaseOf(std::string_view address) {
  size_t slashes = 0;
  for (size_t p = 0; p < address.size(); ++p)
    if (address[p] == '/' && ++slashes == 3) return std::string(address.substr(0, p + 1));
  return std::string(address) + "/";
}

std::string RewriteTag(std::string_view text, std::string_view image, std::string_view background) {
  std::string tag(text);
  std::string upper = Upper(tag);
  if (upper.starts_with("BODY")) {
    const size_t textAt = FindAttribute(upper, "TEXT");
    const size_t colourAt = FindAttribute(upper, "BGCOLOR");
    const bool black = colourAt != std::string::npos &&
                       std::string_view(upper)
                           .substr(SkipBlanks(upper, upper.find('=', colourAt) + 1))
                           .starts_with("\"" + std::string(kBlack) + "\"");
    if (textAt != std::string::npos && !black) {
      ReplaceValue(tag, textAt, kBlack);
      upper = Upper(tag);
    }
    if (const size_t at = FindAttribute(upper, "BACKGROUND"); at != std::string::npos) ReplaceValue(tag, at, background);
  } else if (upper.starts_with("IMG")) {
    if (const size_t at = FindAttribute(upper, "SRC"); at != std::string::npos) ReplaceValue(tag, at, image);
  }
  return tag;
}

int WriteMemoPage(int slot, uint16_t field, std::string_view fileName, std::string_view base,
                  std::string_view image, std::string_view background) {
  ZetTable::TZetTable* t = ZetTable::Table(slot);
  ZetTable::TZetTable* files = ZetTable::FileOwner(slot);
  if (!t || !files || !t->ValidField(field) || t->FieldType(field) != Common::kTypeMemo || !t->IsStored(field) ||
      t->recordBuffer.size() < t->recordLength) {
    Common::SetError(kErrIllegalOp, "");
    return kErrIllegalOp;
  }
  Common::FieldValue value;
  Common::GetFieldAsNumber(t->recordBuffer.data(), t->Place(field), t->version, value);
  // The memo is read for the record that names it before the page is
  // begun: a record another program changed meanwhile writes no page.
  std::string text;
  if (value.block != 0) {
    dynstr::LineChain chain;
    const int changed = Zet01::ReadForCurrentRecord(
        slot, value.block, [&](WINMEMOS::TMemoFile& memos) { WINMEMOS::ReadMemoLines(memos, value.block, chain); });
    if (changed == 0) text = FlattenMemo(chain.get());
    WINMEMOS::FreeMemoLines(chain);
    if (changed != 0) return changed;
  }
  TextTransfer::TTextFileWriter out;
  if (out.Create(fileName) != 0) return kCannotCreate;
  if (value.block == 0) return out.Close() == 0 ? 0 : kCannotCreate;
  out.Write("<BASE HREF=\"" + BaseOf(base) + "\">");
  size_t p = 0;
  std::string run;
  while (p < text.size()) {
    const char c = text[p++];
    if (c == 0) continue;
    if (c != '<') {
      run += c;
      continue;
    }
    out.Write(run);
    run.clear();
    while (p < text.size() && text[p] == ' ') ++p;
    std::string tag;
    while (p < text.size() && text[p] != '>') {
      if (text[p] != '<') tag += text[p];
      ++p;
    }
    if (p >= text.size()) break;  // the memo ended inside the tag
    ++p;
    if (!tag.empty()) out.Write("<" + RewriteTag(tag, image, background) + ">");
  }
  out.Write(run);
  return out.Close() == 0 ? 0 : kCannotCreate;
}

void InstallWriter() { EngineHooks::MemoToHtml = WriteFromHook; }

}  // namespace Html
