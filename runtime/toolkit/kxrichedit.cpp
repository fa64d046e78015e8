// The rich-edit window and its keyword highlighting and replacing (see
// kxrichedit.h).
#include "runtime/toolkit/kxrichedit.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/frame.h"
#include "platform/resources/resources.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "runtime/toolkit/kxapp.h"

namespace kxrichedit {

namespace {

// Only the first 255 characters of a line are read and searched for keywords.
constexpr int kLineRoom = 255;

using win::LPARAM;

void Select(win::HWND edit, int from, int to) {
  win::CHARRANGE range{from, to};
  win::SendMessage(edit, win::EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

win::CHARRANGE Selection(win::HWND edit) {
  win::CHARRANGE range;
  win::SendMessage(edit, win::EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

void SetBold(win::HWND edit, bool bold) {
  win::CHARFORMAT format{win::CFM_BOLD, bold ? win::CFE_BOLD : 0u, 0};
  win::SendMessage(edit, win::EM_SETCHARFORMAT, win::SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

std::string TextRange(win::HWND edit, int from, int to) {
  // The buffer has one extra byte for the terminator. It is then cut to the count the control
  // reports, so a range past the end of the text yields fewer characters, and to < from yields an
  // empty text.
  std::string text(size_t(std::max(0, to - from)) + 1, '\0');
  win::TEXTRANGE range{{from, to}, text.data()};
  text.resize(size_t(win::SendMessage(edit, win::EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
  return text;
}

// The length of the word that starts text (letters and digits).
size_t WordLength(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && win::IsCharAlphaNumeric(uint8_t(text[n]))) ++n;
  return n;
}

}  // namespace

std::string LowerText(std::string_view text) {
  // Each byte is folded on its own, so the lowering is byte for byte in the code page.
  std::string lower(text);
  for (char& c : lower) c = char(win::FoldChar(uint8_t(c)));
  return lower;
}

void TKxKeywords::Add(std::string_view word) {
  // The word is cut to kMaxLength before lowering, and it is inserted at its sorted place only
  // when absent, so "Wenn" and "WENN" are kept once as "wenn".
  const std::string lower = LowerText(word.substr(0, kMaxLength));
  const auto at = std::lower_bound(words_.begin(), words_.end(), lower);
  if (at == words_.end() || *at != lower) words_.insert(at, lower);
}

bool TKxKeywords::Contains(std::string_view lowerWord) const {
  // The binary search relies on the sorted order Add keeps; the caller must pass an already
  // lowered word.
  return std::binary_search(words_.begin(), words_.end(), lowerWord);
}

void ApplyKeywordFormatting(win::HWND edit, const TKxKeywords& keywords, int start, int end) {
  // Formatting works by selecting each part, so the user's selection is saved here and restored at
  // the end.
  const win::CHARRANGE saved = Selection(edit);
  Select(edit, start, end);
  SetBold(edit, false);
  // Without keywords only the bold is removed.
  if (!keywords.Empty()) {
    const int lines = int(win::SendMessage(edit, win::EM_GETLINECOUNT));
    for (int line = 0; line < lines; ++line) {
      const int first = int(win::SendMessage(edit, win::EM_LINEINDEX, line));
      const int whole = int(win::SendMessage(edit, win::EM_LINELENGTH, first));
      // Lines that end before start are skipped.
      if (first + whole < start) continue;
      // The scan stops at the first line that begins at or after end, unless that line begins
      // exactly at start. With start = end = 10 and a line beginning at 10, that line is still
      // processed.
      if (end != -1 && first >= end && first > start) break;
      const int length = std::min(kLineRoom, whole);
      const std::string text = TextRange(edit, first, first + length);
      for (size_t at = 0; at < text.size();) {
        const size_t n = WordLength(std::string_view(text).substr(at));
        // A character that is not a letter or digit is stepped over one at a time.
        if (n == 0) {
          ++at;
          continue;
        }
        // A run that fills all 255 characters read from the line is not looked up.
        if (n < size_t(kLineRoom) && keywords.Contains(LowerText(std::string_view(text).substr(at, n)))) {
          Select(edit, first + int(at), first + int(at + n));
          SetBold(edit, true);
        }
        at += n;
      }
    }
  }
  Select(edit, saved.cpMin, saved.cpMax);
}

void HighlightWordAtCaret(win::HWND edit, const TKxKeywords& keywords) {
  const win::CHARRANGE saved = Selection(edit);
  // A word break moving left from the selection start gives the start of the word that holds or
  // precedes the caret.
  const int start = int(win::SendMessage(edit, win::EM_FINDWORDBREAK, win::WB_MOVEWORDLEFT, saved.cpMin));
  const std::string text = TextRange(edit, start, start + int(TKxKeywords::kMaxLength));
  const size_t n = WordLength(text);
  const bool keyword = n > 0 && keywords.Contains(LowerText(std::string_view(text).substr(0, n)));
  win::CHARFORMAT format;
  win::SendMessage(edit, win::EM_GETCHARFORMAT, win::SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  // The bold state at the caret is compared with the keyword test. When they already agree, or no
  // word was found, nothing is selected or changed.
  if (n == 0 || ((format.dwEffects & win::CFE_BOLD) != 0) == keyword) return;
  Select(edit, start, start + int(n));
  SetBold(edit, keyword);
  Select(edit, saved.cpMin, saved.cpMax);
}

int ReplaceAll(win::HWND edit, std::string_view find, std::string_view replace, win::DWORD flags, int from) {
  const std::string with(replace), findText(find);
  int count = 0;
  for (;;) {
    // Each search runs from `from` to the end of the text (-1).
    win::FINDTEXT what{{from, -1}, findText.c_str()};
    const LPARAM at = win::SendMessage(edit, win::EM_FINDTEXT, flags | win::FR_DOWN, reinterpret_cast<LPARAM>(&what));
    if (at < 0) return count;
    Select(edit, int(at), int(at) + int(find.size()));
    win::SendMessage(edit, win::EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(with.c_str()));
    // The search resumes after the inserted text. For "a" by "aa" on "aaa": a match at 0 resumes
    // at 2, then at 4 and 6, giving "aaaaaa" with a count of 3.
    from = int(at) + int(with.size());
    ++count;
  }
}

// --- the window ---

namespace {

// Chosen paths are cut to 260 characters before a file is opened.
constexpr int kPathRoom = 260;
constexpr uint32_t kStrTextEditorOpen = 50303;     // "Datei öffnen"
constexpr uint32_t kStrWindowsCharset = 50304;
constexpr uint32_t kStrCannotRead = 50305;
constexpr uint32_t kStrSaveTextAs = 50306;         // "Text speichern unter"
constexpr const char* kTextFilter = "Text-Dateien (*.TXT)|*.TXT|";
constexpr win::DWORD kRichStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_TABSTOP | win::WS_VSCROLL |
                                  win::WS_HSCROLL | win::ES_MULTILINE | win::ES_AUTOVSCROLL;

std::string ResourceText(uint32_t id) {
  char buffer[256] = "";
  platform::LoadStringResource(id, buffer, sizeof buffer);
  return buffer;
}

// An insert sets text and streams from the decoded copy; a load leaves it null and reads the
// stream directly.
struct StreamCookie {
  kxobject::TKxStream* stream;
  bool oem;
  // A text file read into the selection, already decoded: streamed from
  // here instead of the stream.
  const std::string* text = nullptr;
  size_t taken = 0;
};

// Copying from the decoded text advances taken. Once it is used up, 0 bytes are reported, which
// ends the control's stream-in.
win::DWORD ReadCallback(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* transferred) {
  auto* c = reinterpret_cast<StreamCookie*>(cookie);
  const auto room = size_t(std::max(count, int32_t(0)));
  if (c->text) {
    const size_t n = std::min(room, c->text->size() - c->taken);
    std::memcpy(buffer, c->text->data() + c->taken, n);
    c->taken += n;
    *transferred = int32_t(n);
    return 0;
  }
  // The bytes read are measured by the change in position, clamped to the room offered. OEM bytes
  // are then converted in place, only when the flag is set.
  const int32_t before = c->stream->GetPos();
  c->stream->ReadHuge(buffer, uint32_t(room));
  *transferred = std::clamp(c->stream->GetPos() - before, int32_t(0), int32_t(room));
  if (c->oem) platform::OemToAnsiBuffer(reinterpret_cast<char*>(buffer), size_t(*transferred));
  return 0;
}

// The rest of a text file as the control's text: decoded and with CR LF
// line ends.
std::string TextFileRest(kxobject::TKxStream& stream, bool oem) {
  // The rest is read from the current position to the stream's end, and the string is cut to what
  // the position says was really read.
  const int32_t start = stream.GetPos();
  std::string bytes(size_t(std::max(stream.GetSize() - start, int32_t(0))), '\0');
  stream.ReadHuge(bytes.data(), uint32_t(bytes.size()));
  bytes.resize(size_t(std::clamp(stream.GetPos() - start, int32_t(0), int32_t(bytes.size()))));
  // The whole rest is judged and decoded at once, and only then are the line ends made CR LF.
  return platform::LineEndsToCrLf(platform::TextFileToAnsi(bytes, oem));
}

win::DWORD WriteCallback(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* transferred) {
  // All count bytes are reported as written; a write failure shows in the stream's Status, which
  // WriteToStream reads after flushing.
  reinterpret_cast<StreamCookie*>(cookie)->stream->WriteHuge(buffer, uint32_t(count));
  *transferred = count;
  return 0;
}

}  // namespace

TKxRichEdit::TKxRichEdit(fw::TWindow* parent, int id, const char* text, int x, int y, int w, int h)
    : fw::TControl(parent, id, text, x, y, w, h, win::kRichEditClass, kRichStyle) {
  // Only the window built by position hides the up/down choice of the find question.
  SearchFlags |= dialogs::FR_HIDEUPDOWN;
}

TKxRichEdit::TKxRichEdit(fw::TWindow* parent, int resourceId) : fw::TControl(parent, resourceId, win::kRichEditClass) {}

void TKxRichEdit::SetupWindow() {
  fw::TControl::SetupWindow();
  // ENM_CHANGE is added to the existing mask, so EN_CHANGE reaches EnChange and the keyword under
  // the caret is re-judged after each edit.
  SendMessage(win::EM_SETEVENTMASK, 0, win::LPARAM(SendMessage(win::EM_GETEVENTMASK) | win::ENM_CHANGE));
  // A TextLimit of 0 leaves the control's own limit.
  if (TextLimit > 0) SendMessage(win::EM_EXLIMITTEXT, 0, TextLimit);
}

bool TKxRichEdit::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kCmReadText, &TKxRichEdit::CmReadText>(),
      fw::OnCommandEnable<kCmReadText, &TKxRichEdit::CeReadText>(),
      fw::OnCommand<kCmSaveText, &TKxRichEdit::CmSaveText>(),
      fw::OnCommandEnable<kCmSaveText, &TKxRichEdit::CeSaveText>(),
      fw::OnCommand<kCmEditPaste, &TKxRichEdit::CmPaste>(),
      fw::OnCommand<kCmEditCut, &TKxRichEdit::CmCut>(),
      fw::OnCommandEnable<kCmEditCut, &TKxRichEdit::CeSelection>(),
      fw::OnCommand<kCmEditCopy, &TKxRichEdit::CmCopy>(),
      fw::OnCommandEnable<kCmEditCopy, &TKxRichEdit::CeSelection>(),
      fw::OnCommand<kCmEditDelete, &TKxRichEdit::CmDelete>(),
      fw::OnCommandEnable<kCmEditDelete, &TKxRichEdit::CeSelection>(),
      fw::OnNotify<-1, win::EN_CHANGE, &TKxRichEdit::EnChange>(),
      fw::OnWm<win::WM_PASTE, &TKxRichEdit::EvPaste>(),
      fw::OnWm<win::WM_GETDLGCODE, &TKxRichEdit::EvGetDlgCode>(),
      fw::OnWm<win::WM_KEYDOWN, &TKxRichEdit::EvKeyDown>(),
      fw::OnWm<win::WM_CHAR, &TKxRichEdit::EvChar>(),
      fw::OnWm<win::WM_RBUTTONDOWN, &TKxRichEdit::EvRButtonDown>(),
      fw::OnCommand<kCmEditFind, &TKxRichEdit::CmFind>(),
      fw::OnCommand<kCmEditReplace, &TKxRichEdit::CmReplace>(),
      fw::OnCommand<kCmEditFindNext, &TKxRichEdit::CmFindNext>()};
  if (table.Search(e)) return true;
  // The find/replace message id comes from a call, so it is compared here rather than in the
  // static table.
  if (e.msg == dialogs::FindReplaceMessage()) {
    e.result = EvFindMsg(e.wParam, e.lParam);
    return true;
  }
  return fw::TControl::Find(e);
}

void TKxRichEdit::StreamIn(kxobject::TKxStream& stream, bool oem, bool selection) {
  // A text inserted comes from a file, whose character set and line ends
  // may be any; a text loaded is a stored one, kept byte for byte.
  std::string text;
  StreamCookie cookie{&stream, oem};
  // An insert reads and decodes the rest of the file before streaming.
  if (selection) {
    text = TextFileRest(stream, oem);
    cookie.text = &text;
  }
  win::EDITSTREAM es;
  es.dwCookie = reinterpret_cast<uintptr_t>(&cookie);
  es.pfnCallback = ReadCallback;
  // SFF_SELECTION makes the stream replace the selection instead of the whole text.
  SendMessage(win::EM_STREAMIN, win::SF_TEXT | (selection ? win::SFF_SELECTION : 0), reinterpret_cast<win::LPARAM>(&es));
  // The whole text is reformatted after every stream-in.
  ApplyDefaultFormatting(0, -1);
}

void TKxRichEdit::LoadFromStream(kxobject::TKxStream& stream, bool oem) { StreamIn(stream, oem, false); }

void TKxRichEdit::InsertFromStream(kxobject::TKxStream& stream, bool oem) { StreamIn(stream, oem, true); }

int32_t TKxRichEdit::WriteToStream(kxobject::TKxStream& stream) {
  StreamCookie cookie{&stream, false};
  win::EDITSTREAM es;
  es.dwCookie = reinterpret_cast<uintptr_t>(&cookie);
  es.pfnCallback = WriteCallback;
  SendMessage(win::EM_STREAMOUT, win::SF_TEXT, reinterpret_cast<win::LPARAM>(&es));
  // The stream is flushed before Status is read, so a failure while writing buffered bytes is part
  // of the answer.
  stream.Flush();
  return stream.Status;
}

bool TKxRichEdit::GetWordAtCaret(char* buffer, int maxLen) {
  // The buffer must hold maxLen + 1 bytes. A maxLen of 0 writes an empty word.
  if (!buffer || maxLen < 0) return false;
  const win::CHARRANGE sel = Selection(GetHandle());
  const int start = int(SendMessage(win::EM_FINDWORDBREAK, win::WB_MOVEWORDLEFT, sel.cpMin));
  const std::string text = TextRange(GetHandle(), start, start + maxLen);
  const size_t n = WordLength(text);
  // n is at most maxLen, because the text read was at most maxLen characters.
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return true;
}

// The sum leaves out line breaks, since each line length excludes its break.
int TKxRichEdit::GetTextLength() {
  const int lines = int(SendMessage(win::EM_GETLINECOUNT));
  int length = 0;
  for (int line = 0; line < lines; ++line)
    length += int(SendMessage(win::EM_LINELENGTH, win::WPARAM(SendMessage(win::EM_LINEINDEX, win::WPARAM(line)))));
  return length;
}

void TKxRichEdit::SetSelection(int start, int end) { Select(GetHandle(), start, end); }

void TKxRichEdit::SelectLine(int line) {
  const int first = int(SendMessage(win::EM_LINEINDEX, win::WPARAM(line)));
  SetSelection(first, first + int(SendMessage(win::EM_LINELENGTH, win::WPARAM(first))));
}

void TKxRichEdit::DeleteLine(int line) {
  // A line of -1 is the caret's line.
  if (line == -1) line = int(SendMessage(win::EM_LINEFROMCHAR, win::WPARAM(-1)));
  const int lines = int(SendMessage(win::EM_GETLINECOUNT));
  if (line < 0 || line >= lines) return;
  const int first = int(SendMessage(win::EM_LINEINDEX, win::WPARAM(line)));
  // The range runs to the start of the next line, so the break goes too; the last line runs only
  // to its end.
  const int last = line + 1 < lines ? int(SendMessage(win::EM_LINEINDEX, win::WPARAM(line + 1)))
                                    : first + int(SendMessage(win::EM_LINELENGTH, win::WPARAM(first)));
  SetSelection(first, last);
  SendMessage(win::EM_REPLACESEL, 1, reinterpret_cast<win::LPARAM>(""));
}

bool TKxRichEdit::IsReadOnly() const {
  return (win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE) & win::ES_READONLY) != 0;
}

bool TKxRichEdit::SearchStep(win::DWORD flags, std::string_view find, std::string_view replace) {
  // Only the case and whole-word rules are passed on to the searches.
  const win::DWORD match = flags & (win::FR_MATCHCASE | win::FR_WHOLEWORD);
  const win::CHARRANGE sel = Selection(GetHandle());
  // A replace-all starts at the selection start and shows no message, even with no match.
  if (flags & dialogs::FR_REPLACEALL) {
    ReplaceAll(GetHandle(), find, replace, match, sel.cpMin);
    return true;
  }
  const std::string with(replace);
  // The selection is replaced only when the find text matches at its start and has its length. For
  // example, "AB" selected for "ab" without FR_MATCHCASE is replaced.
  if ((flags & dialogs::FR_REPLACE) && sel.cpMax > sel.cpMin &&
      win::FindText(TextRange(GetHandle(), sel.cpMin, sel.cpMax), 0, -1, find, match | win::FR_DOWN) == 0 &&
      sel.cpMax - sel.cpMin == int(find.size()))
    SendMessage(win::EM_REPLACESEL, 1, reinterpret_cast<win::LPARAM>(with.c_str()));
  // The selection is read again because a replacement moves it to the end of the inserted text.
  const win::CHARRANGE now = Selection(GetHandle());
  const bool down = (flags & win::FR_DOWN) != 0;
  const std::string what(find);
  // Searching down runs from the selection end to the text end; searching up runs from one before
  // the selection start back to 0.
  win::FINDTEXT ft{{down ? now.cpMax : now.cpMin - 1, down ? -1 : 0}, what.c_str()};
  // Searching up from position 0 is not attempted and counts as no hit.
  const int at = now.cpMin - 1 < 0 && !down ? -1
                 : int(SendMessage(win::EM_FINDTEXT, match | (down ? win::FR_DOWN : 0), reinterpret_cast<win::LPARAM>(&ft)));
  if (at < 0) {
    kxapp::AppMessageBox(GetHandle(), "Das Durchsuchen des Dokuments ist beendet.", "Suchen", win::MB_ICONINFORMATION, 0);
    return false;
  }
  SetSelection(at, at + int(find.size()));
  return true;
}

void TKxRichEdit::OpenSearch(bool replace) {
  // Only one question is open at a time; while one is open, the command does nothing.
  if (FindSession()) return;
  session_.reset();
  dialogs::FindReplaceRequest request;
  request.owner = GetHandle();
  // The action bits are cleared, so a new question does not start with the last action.
  request.flags = SearchFlags & ~dialogs::FR_ACTIONS;
  request.findWhat = SearchFind;
  request.replaceWith = SearchReplace;
  request.replace = replace;
  session_ = dialogs::AskFindReplace(request);
}

void TKxRichEdit::CmFindNext() {
  // Find-next repeats the last search silently only while the question has an action pending and a
  // find text. After the question closes, SearchCmd is 0, so the question opens again.
  if (SearchCmd && !SearchFind.empty()) SearchStep(dialogs::FR_FINDNEXT | (SearchFlags & ~dialogs::FR_ACTIONS), SearchFind, {});
  else OpenSearch(false);
}

win::LRESULT TKxRichEdit::EvFindMsg(win::WPARAM, win::LPARAM lParam) {
  const auto* record = reinterpret_cast<const dialogs::FindReplaceRequest*>(lParam);
  if (!record) return 0;
  // The texts and flags are kept even when the question closes, so the next question opens with
  // them.
  SearchFlags = record->flags;
  SearchFind = record->findWhat;
  SearchReplace = record->replaceWith;
  if (record->flags & dialogs::FR_DIALOGTERM) {
    SearchCmd = 0;
    return 0;
  }
  SearchCmd = record->flags & dialogs::FR_ACTIONS;
  SearchStep(record->flags, SearchFind, SearchReplace);
  return 0;
}

void TKxRichEdit::CeReadText(fw::TCommandEnabler& ce) { ce.Enable(!IsReadOnly()); }

// Saving is enabled only when CanSaveText is exactly 1 and there is text.
void TKxRichEdit::CeSaveText(fw::TCommandEnabler& ce) { ce.Enable(GetTextLength() >= 1 && CanSaveText == 1); }

void TKxRichEdit::CeSelection(fw::TCommandEnabler& ce) {
  const win::CHARRANGE sel = Selection(GetHandle());
  ce.Enable(sel.cpMax > sel.cpMin);
}

void TKxRichEdit::CmReadText() {
  const std::string caption = ResourceText(kStrTextEditorOpen);
  dialogs::OpenFileRequest request;
  request.owner = GetHandle();
  request.title = caption;
  request.filter = kTextFilter;
  request.flags = fw::OFN_HIDEREADONLY;
  if (!dialogs::AskOpenFile(request)) return;
  // Yes means the file is in the Windows character set; No reads it as OEM.
  const bool oem = kxapp::AppMessageBox(GetHandle(), kStrWindowsCharset, kStrTextEditorOpen,
                                        win::MB_YESNO | win::MB_ICONQUESTION, 0) == win::IDNO;
  kxobject::TKxFileStream file(request.chosen.substr(0, kPathRoom).c_str(), kxobject::kFileRead);
  if (file.Status != 0) {
    kxapp::AppMessageBox(GetHandle(), kStrCannotRead, kStrTextEditorOpen, win::MB_ICONEXCLAMATION, 0);
    return;
  }
  InsertFromStream(file, oem);
}

void TKxRichEdit::CmSaveText() {
  dialogs::OpenFileRequest request;
  request.owner = GetHandle();
  request.title = ResourceText(kStrSaveTextAs);
  request.filter = kTextFilter;
  request.defaultExt = "txt";
  if (!dialogs::AskSaveFile(request)) return;
  kxobject::TKxFileStream file(request.chosen.substr(0, kPathRoom).c_str(), kxobject::kFileCreate);
  // A file that could not be created reports its own status without writing.
  const int32_t status = file.Status ? file.Status : WriteToStream(file);
  if (status == 0) return;
  char text[256];
  kxobject::StreamErrorText(status, text, 255);
  kxapp::AppMessageBox(GetHandle(), text, kStrSaveTextAs, win::MB_ICONEXCLAMATION, 0);
}

win::LRESULT TKxRichEdit::EvPaste(win::WPARAM, win::LPARAM) {
  const win::CHARRANGE before = Selection(GetHandle());
  const win::LRESULT result = DefaultProcessing();
  const win::CHARRANGE after = Selection(GetHandle());
  // The paste is reformatted from the old selection start to the new caret only when a selection
  // was replaced or text was inserted.
  if (before.cpMin != before.cpMax || after.cpMax != before.cpMax) ApplyDefaultFormatting(before.cpMin, after.cpMax);
  return result;
}

void TKxRichEdit::EnChange() { HighlightWordAtCaret(GetHandle(), Keywords); }

void TKxRichEdit::EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
  // Without WantTabs, Tab without Ctrl is posted to the parent as a key-down and not handled here;
  // Ctrl+Tab reaches the control.
  if (key == win::VK_TAB && !WantTabs && win::GetKeyState(win::VK_CONTROL) >= 0) {
    if (const fw::TWindow* parent = GetParent())
      win::PostMessage(parent->GetHandle(), win::WM_KEYDOWN, win::VK_TAB, win::LPARAM(repeat | (flags << 16)));
    return;
  }
  DefaultProcessing();
}

void TKxRichEdit::EvChar(win::UINT key, win::UINT, win::UINT) {
  // The matching Tab character is dropped as well, so no tab is inserted.
  if (key == '\t' && !WantTabs && win::GetKeyState(win::VK_CONTROL) >= 0) return;
  DefaultProcessing();
}

void TKxRichEdit::EvRButtonDown(win::UINT, win::POINT p) {
  fw::TObjectMenu menu(this, kObjectMenu);
  menu.Track(int16_t(p.x), int16_t(p.y));
}

}  // namespace kxrichedit
