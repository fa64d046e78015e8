#include "runtime/services/zetdde.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/data/browfmt.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

constexpr char kFieldTypeNames[][41] = {
    "Zeichen", "Alphanumerisch", "Integer", "Zahl",   "Byte",     "Ja/Nein",    "Datum", "Memo",
    "Auswahl", "Auto-Nummer",    "Kopplung", "Bild/Klang", "Relation", "Zeit", "Direkt", "Ganzzahl",
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

void CopyBounded(char* out, int32_t size, const char* from, const char* to) {
  if (size <= 0) return;
  const size_t n = std::min(size_t(to - from), size_t(size - 1));
  std::memcpy(out, from, n);
  out[n] = 0;
}

// One side of a link text: blanks, a mark, the table up to '[', blanks, the
// field up to ']'.
bool ParseSide(const char* begin, const char* end, char* table, int32_t tableSize, char* field, int32_t fieldSize) {
  const char* p = SkipBlanks(begin, end);
  if (p < end) ++p;
  const char* open = std::find(p, end, '[');
  if (open == end) return false;
  const char* name = SkipBlanks(open + 1, end);
  const char* close = std::find(name, end, ']');
  if (close == end) return false;
  CopyBounded(table, tableSize, p, open);
  CopyBounded(field, fieldSize, name, close);
  return true;
}

// Rule 5 of zetdde.h: whether the text is a list of commands.
bool IsCommandList(const char* text) {
  bool open = false, filled = false, any = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '[') {
      if (open) return false;
      open = true, filled = false;
    } else if (*p == ']') {
      if (!open || !filled) return false;
      open = false;
    } else if (!IsBlank(*p)) {
      filled = any = true;
    }
  }
  return any && !open;
}

bool OneOf(uint16_t type, std::initializer_list<uint16_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

TZetDdeService::TZetDdeService(const char* serviceName, TDdeWindowFinder& windows)
    : TDdeService(serviceName), windows_(windows) {}

const char* TZetDdeService::GetTopicName(int32_t index) {
  if (index < TDdeService::GetTopicCount()) return TDdeService::GetTopicName(index);
  return index == 1 ? "MERIDAN" : nullptr;
}

TDdeConversation* TZetDdeService::CreateConversation(const char* topic) {
  TDdeDataWindow* window = windows_.FindDataWindow(topic);
  if (!window) return nullptr;
  window->ChangeDdeConvCount(true);
  return new TZetDdeConversation(*window);
}

TZetDdeConversation::TZetDdeConversation(TDdeDataWindow& frame) : Frame(frame) {}

TZetDdeConversation::~TZetDdeConversation() {
  if (DataView) Frame.GetDataSource()->RemoveView(DataView.get());
  Frame.ChangeDdeConvCount(false);
}

bool TZetDdeConversation::Execute(const char* text) {
  if (!IsCommandList(text)) return false;
  if (Frame.DdeExecute(text)) return true;
  // A command that closed the window has ended this conversation as well.
  if (TDdeService* service = CurrentDdeService(); service && service->IndexOf(this) >= 0)
    Trace("Could not execute Macro.");
  return false;
}

int32_t TZetDdeConversation::Request(const char* item, win::UINT format, char* buffer, int32_t size) {
  if (format != win::CF_TEXT || size <= 0) return -1;
  dataviews::TBrowserColumn column(item, 0, -1, nullptr);
  dataviews::TDataSource* source = Frame.GetDataSource();
  const int32_t table = source->GetTableHandle();
  uint64_t tables = 0;
  if (table <= 0 || column.Prepare(table, tables) != 0) return -1;
  if (const int32_t field = source->GetFieldNo(item); field > 0 && source->GetFieldType(field) == dataviews::kFieldMemo) {
    // Rule 2: the memo's text, not the word its column shows; a memo that
    // cannot be read is an error, never the empty text.
    const std::unique_ptr<reports::TFormattedText> memo = source->GetMemoText(item);
    if (!memo) return -1;
    const std::string text = memo->GetText();
    CopyBounded(buffer, size, text.data(), text.data() + text.size());
    return int32_t(text.size()) + 1;
  }
  buffer[0] = 0;
  if (source->GetFieldNo(item) > 0) {
    column.GetText(table, buffer, size - 1);  // at most size - 1 characters and the NUL
  } else {
    // An expression runs whole for the window's record, its table functions
    // over the window's table and marks, formatted as the column would.
    uint8_t code[kDdeTextSize] = {};
    if (ZetTokenize(table, code, item) != 0 || ZetSolve(table, buffer, code, size - 1, 0) < 0) return -1;
  }
  buffer[size - 1] = 0;
  return int32_t(std::strlen(buffer)) + 1;
}

win::UINT TZetDdeConversation::StartAdvise(win::HSZ item, win::UINT format) {
  const bool linked = FindAdvise(item) != nullptr;
  if (TDdeConversation::StartAdvise(item, format) != win::DDE_FACK) return 0;
  if (linked) return win::DDE_FACK;
  if (AdviseCount++ == 0) {
    DataView = std::make_unique<TDdeDataView>(*this);
    Frame.GetDataSource()->AddView(DataView.get());
  }
  return win::DDE_FACK;
}

bool TZetDdeConversation::StopAdvise(win::HSZ item) {
  if (!TDdeConversation::StopAdvise(item)) return false;
  if (--AdviseCount == 0) {
    Frame.GetDataSource()->RemoveView(DataView.get());
    DataView.reset();
  }
  return true;
}

TDdeDataView::TDdeDataView(TZetDdeConversation& conversation)
    : Conversation(conversation), advisedRecNo_(RecNo()) {}

int32_t TDdeDataView::RecNo() const { return Conversation.Frame.GetDataSource()->GetRecNo(); }

void TDdeDataView::Post() {
  advisedRecNo_ = RecNo();
  Conversation.PostAdvise(nullptr);
}

void TDdeDataView::PostWhenMoved() {
  if (RecNo() != advisedRecNo_) Post();
}

void TDdeDataView::FieldChanged(int32_t) {
  typed_ = true;
  Post();
}

void TDdeDataView::RecordModeStarted(int32_t) {
  typed_ = false;
  PostWhenMoved();
}

void TDdeDataView::RecordPosted(int32_t) {
  typed_ = false;
  PostWhenMoved();
}

void TDdeDataView::RecordModeEnded(int32_t) {
  // Without a write the typed values are gone again.
  if (std::exchange(typed_, false)) Post();
  else PostWhenMoved();
}

const char* GetFieldTypeName(int32_t code) {
  return code >= 0 && code < int32_t(std::size(kFieldTypeNames)) ? kFieldTypeNames[code] : "";
}

int32_t ParseFieldLink(const char* text, char* table1, char* table2, int32_t tableSize, char* field1, char* field2,
                       int32_t fieldSize) {
  if (!text) return -1;
  const char* end = text + std::strlen(text);
  const char* equal = std::find(text, end, '=');
  if (equal == end) return -1;
  return ParseSide(text, equal, table1, tableSize, field1, fieldSize) &&
                 ParseSide(equal + 1, end, table2, tableSize, field2, fieldSize)
             ? 0
             : -1;
}

int32_t CompareFieldSpecs(const ZetFieldSpec& a, const ZetFieldSpec& b) {
  if (std::strcmp(a.name, b.name) != 0) return -6;
  if (a.type != b.type || (a.type == 3 && (a.size == 0) != (b.size == 0))) return -2;
  switch (a.type) {
    case 1:
      return a.size > b.size ? -1 : a.size < b.size ? 1 : 0;
    case 10:
      return kxstring::StrEqualNoCase(a.extra, b.extra) ? 0 : -4;
    case 8:
      return std::strcmp(a.extra, b.extra) == 0 ? 0 : -5;
    case 9:
      return std::strcmp(a.extra, b.extra) == 0 ? 0 : -7;
    default:
      return OneOf(a.type, {4, 2, 3, 6, 13}) && (a.flags & 8) != (b.flags & 8) ? -3 : 0;
  }
}

}  // namespace shell
