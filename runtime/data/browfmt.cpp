/*
 * Keeps a table view's ordered columns, turns each column's expression into an engine
 * browse-column code, and stores or reads the column set through a toolkit stream. A set can be
 * built from a table's fields, copied, read from a stream or extended by InsertColumn, and none of
 * these paths yields prepared columns. TBrowserFormat::Prepare must run for a table before any
 * column text shows anything. It prepares every column in order and gathers the linked tables they
 * read into one 64-bit set for the engine. Texts are then fetched column by column or joined into
 * one buffer.
 */
#include "runtime/data/browfmt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

using kxstring::StrEqualNoCase;
using kxstring::StrLCat;
using kxstring::StrLCopy;

namespace {

// Length of the column text that JoinTexts reads before joining; its buffer holds one more
// character for the closing zero.
constexpr int32_t kColumnTextMax = 300;

// Default width and decimals of a column over a field of the given type.
void DefaultLayout(uint16_t type, uint16_t size, int16_t& width, int16_t& decimals) {
  // Only the cases below that set decimals give a numeric column; every other type keeps -1.
  decimals = -1;
  switch (type) {
    // Width follows the field size up to 40: a size of 60 gives 40, a size of 12 gives 12.
    case 1: width = int16_t(std::min<uint16_t>(size, 40)); break;
    case 2: width = 6, decimals = 0; break;
    case 3: width = 10, decimals = 2; break;
    case 4: width = 5, decimals = 0; break;
    case 9: width = 8, decimals = 0; break;
    default: width = 10; break;
  }
}

// The field whose own name the expression is (compared without regard to
// case), or 0. A link field's name carries its target in parentheses
// ("Kunde: (KUNDEN)"), which the engine's analysis reads as an expression
// over the field's number; by its name it is still the field.
int32_t FieldNamed(int32_t table, const char* expression) {
  const int32_t no = ZetTableGetFieldNo(table, expression);
  ZetFieldSpec desc{};
  if (no < 1 || ZetTableGetFieldSpec(table, no, &desc) != 0) return 0;
  return StrEqualNoCase(desc.name, expression) ? no : 0;
}

// The stream's string is owned here and released with delete[]; a null string reads as the empty
// text.
std::string ReadText(kxobject::TKxStream& stream) {
  std::unique_ptr<char[]> text(stream.ReadString());
  return text ? text.get() : "";
}

}  // namespace

bool ComposeBrowseColumn(const char* expression, int32_t fieldNo, uint16_t kind, int16_t decimals,
                         char (&text)[256]) {
  const bool numeric = decimals >= 0;
  int n;
  // A field number wins over the expression: field 3 with 2 decimals gives "$3:0:2", with -1
  // decimals "$3".
  if (fieldNo >= 1)
    n = numeric ? std::snprintf(text, sizeof text, "$%hd:0:%hd", short(fieldNo), short(decimals))
                : std::snprintf(text, sizeof text, "$%hd", short(fieldNo));
  else if (kind == 3)
    n = numeric ? std::snprintf(text, sizeof text, "(%s):0:%hd", expression, short(decimals))
                : std::snprintf(text, sizeof text, "(%s)", expression);
  else
    n = numeric ? std::snprintf(text, sizeof text, "%s:0:%hd ", expression, short(decimals))
                : std::snprintf(text, sizeof text, "%s ", expression);
  // snprintf answers the length it wanted, so 256 or more means the text was cut and is refused; a
  // negative answer is a formatting failure.
  return n >= 0 && n < int(sizeof text);
}

// ---- one column ----

TBrowserColumn::TBrowserColumn(const char* expression, int16_t width, int16_t decimals, const char* title)
    : Width(width), Decimals(decimals), Title(title ? title : ""), Expression(expression ? expression : "") {}

// The compiled code is not taken over, so the copy starts unprepared.
TBrowserColumn::TBrowserColumn(const TBrowserColumn& other)
    : kxobject::TKxObject(), Width(other.Width), Decimals(other.Decimals), Title(other.Title), Expression(other.Expression) {}

// Reads in the order Write writes: title, expression, width, decimals.
TBrowserColumn::TBrowserColumn(kxobject::TKxStream& stream) {
  Title = ReadText(stream);
  Expression = ReadText(stream);
  Width = int16_t(stream.ReadInt());
  Decimals = int16_t(stream.ReadInt());
}

void TBrowserColumn::Write(kxobject::TKxStream& stream) const {
  stream.WriteString(Title.c_str());
  stream.WriteString(Expression.c_str());
  stream.WriteInt(Width);
  stream.WriteInt(Decimals);
}

int32_t TBrowserColumn::Prepare(int32_t table, uint64_t& relationSet) {
  // Cleared first, so every early return below leaves the column unprepared rather than holding
  // code for an earlier table or expression.
  Prepared.reset();
  uint16_t kind = 3;
  uint32_t low = 0, high = 0;
  const int32_t analysed = ZetAnalizeExpression(table, Expression.c_str(), &kind, &low, &high);
  if (analysed != 0) return analysed;
  // The engine gives the set as two 32-bit halves; high fills bits 32 to 63, so low 0x5 and high
  // 0x1 add bits 0, 2 and 32.
  relationSet |= uint64_t(high) << 32 | low;
  const int32_t fieldNo =
      kind == 1 ? ZetTableGetFieldNo(table, Expression.c_str()) : FieldNamed(table, Expression.c_str());
  char text[256];
  if (!ComposeBrowseColumn(Expression.c_str(), fieldNo, kind, Decimals, text)) return kColumnTooLong;
  uint8_t code[256];
  const int32_t compiled = ZetTokenize(table, code, text);
  if (compiled != 0) return compiled;
  // The code's first byte is the length of what follows, so code[0] + 1 bytes are kept, at most
  // 256, the size of code.
  Prepared = std::make_unique<uint8_t[]>(size_t(code[0]) + 1);
  std::memcpy(Prepared.get(), code, size_t(code[0]) + 1);
  return 0;
}

void TBrowserColumn::GetText(int32_t table, char* buffer, int32_t size) const {
  if (!Prepared) {
    StrLCopy(buffer, "", size);
    return;
  }
  ZetTableGetBrowserCol(table, reinterpret_cast<const char*>(Prepared.get()), buffer, size);
}

// Builds "expression:width[:decimals]" with decimals only above 0: "Name" with width 20 and 2
// decimals gives "Name:20:2", with 0 or -1 decimals "Name:20".
void TBrowserColumn::GetDefinition(char* buffer, int32_t size) const {
  char number[16];
  StrLCopy(buffer, Expression.c_str(), size);
  std::snprintf(number, sizeof number, ":%d", int(Width));
  StrLCat(buffer, number, size);
  if (Decimals > 0) {
    std::snprintf(number, sizeof number, ":%d", int(Decimals));
    StrLCat(buffer, number, size);
  }
}

void TBrowserColumn::GetExpression(char* buffer, int32_t size) const { StrLCopy(buffer, Expression.c_str(), size); }

void TBrowserColumn::GetTitle(char* buffer, int32_t size) const { StrLCopy(buffer, Title.c_str(), size); }

// ---- the set ----

TBrowserFormat::TBrowserFormat(int32_t table) {
  // Field numbers run from 1 to count; a field whose spec cannot be read is skipped, so the set
  // may hold fewer columns than the table has fields.
  const int32_t count = ZetTableGetNumFields(table);
  for (int32_t no = 1; no <= count; ++no) {
    ZetFieldSpec desc{};
    if (ZetTableGetFieldSpec(table, no, &desc) != 0) continue;
    int16_t width, decimals;
    DefaultLayout(desc.type, desc.size, width, decimals);
    // The field's name serves as both the expression and the title.
    Columns.Insert(new TBrowserColumn(desc.name, width, decimals, desc.name));
  }
}

TBrowserFormat::TBrowserFormat(const TBrowserFormat& other) : kxobject::TKxObject() {
  for (int32_t i = 0; i < other.Count(); ++i) Columns.Insert(new TBrowserColumn(*other.At(i)));
}

TBrowserFormat::TBrowserFormat(kxobject::TKxStream& stream, bool withFont) {
  // The font comes before the columns, as Write stores it.
  if (withFont) kxfont::ReadLogFont(stream, Font);
  ReadColumns(stream);
}

void TBrowserFormat::ReadColumns(kxobject::TKxStream& stream) {
  const uint16_t count = uint16_t(stream.ReadInt());
  for (uint16_t i = 0; i < count && stream.Status == 0; ++i) {
    // A column whose read fails is freed by the unique_ptr instead of being inserted.
    auto column = std::make_unique<TBrowserColumn>(stream);
    if (stream.Status != 0) break;
    Columns.Insert(column.release());
  }
}

void TBrowserFormat::WriteColumns(kxobject::TKxStream& stream) const {
  // The count goes first so that ReadColumns knows how many columns follow.
  stream.WriteInt(Count());
  for (int32_t i = 0; i < Count(); ++i) At(i)->Write(stream);
}

void TBrowserFormat::Write(kxobject::TKxStream& stream) const {
  kxfont::WriteLogFont(stream, Font);
  WriteColumns(stream);
}

void TBrowserFormat::WriteWithoutFont(kxobject::TKxStream& stream) const { WriteColumns(stream); }

TBrowserColumn* TBrowserFormat::InsertColumn(int32_t index, const char* expression, int16_t width, int16_t decimals,
                                             const char* title) {
  // A null expression inserts nothing and answers null.
  if (!expression) return nullptr;
  auto* column = new TBrowserColumn(expression, width, decimals, title);
  // Any index outside 0 to Count() - 1, negative ones included, appends at the end.
  if (index < 0 || index >= Count())
    Columns.Insert(column);
  else
    Columns.AtInsert(index, column);
  return column;
}

void TBrowserFormat::GetColumnText(int32_t table, int32_t index, char* buffer, int32_t size) const {
  At(index)->GetText(table, buffer, size);
}

void TBrowserFormat::GetColumnInfo(int32_t index, char* expression, int32_t expressionSize, int16_t& width,
                                   int16_t& decimals, char* title, int32_t titleSize) const {
  // An index out of range leaves every output untouched.
  if (index < 0 || index >= Count()) return;
  const TBrowserColumn& c = *At(index);
  c.GetExpression(expression, expressionSize);
  c.GetTitle(title, titleSize);
  width = c.Width;
  decimals = c.Decimals;
}

// Texts are joined with no separator; a column that would bring the total to limit or more is
// skipped, yet later shorter ones can still fit. With limit 10, "abcd", "efghij" and "xy" give
// "abcdxy".
void TBrowserFormat::JoinTexts(int32_t table, char* buffer, int32_t limit) const {
  buffer[0] = 0;
  size_t used = 0;
  char text[kColumnTextMax + 1];
  for (int32_t i = 0; i < Count(); ++i) {
    At(i)->GetText(table, text, kColumnTextMax);
    const size_t n = std::strlen(text);
    if (int64_t(used + n) >= limit) continue;
    // The closing zero is copied too, so the buffer stays terminated after each append.
    std::memcpy(buffer + used, text, n + 1);
    used += n;
  }
}

int32_t TBrowserFormat::Prepare(int32_t table) {
  uint64_t relationSet = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (const int32_t r = At(i)->Prepare(table, relationSet); r != 0) return r;
  ZetTableSetRelationSet(table, uint32_t(relationSet), uint32_t(relationSet >> 32));
  return 0;
}

}  // namespace dataviews
