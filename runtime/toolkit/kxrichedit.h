// The toolkit's rich-edit window TKxRichEdit and the work it does on its
// control: keyword highlighting, replacing, and text files read and saved.
//
// What always holds:
//   1. TKxKeywords holds each keyword once, lower-cased (cp1252) and cut to
//      40 characters, sorted for lookup; lookups take a lower-cased word.
//   2. ApplyKeywordFormatting leaves the text and the selection unchanged
//      and only the formats: bold off over the range, then bold on every
//      keyword of the lines the range touches (a paste into the middle of a
//      line keeps the line's keywords bold), looked for only within the
//      first 255 characters of each line.
//   3. HighlightWordAtCaret makes the word that holds or precedes the caret
//      bold exactly when it is a keyword (typing "Wenn" makes it bold, one
//      more letter takes bold away), and restores the selection.
//   4. ReplaceAll replaces each match from the start forward and goes on
//      after the replacement, never back into it: it always ends, even when
//      the replacement holds the find text ("a" by "aa" on "aaa" gives
//      "aaaaaa"). Without a match nothing changes.
//   5. TKxRichEdit loads and saves plain text through a TKxStream: what it
//      saves is exactly the control's bytes (cp1252); loading with the OEM
//      flag turns code page 850 into cp1252 on the way in. A load keeps the
//      stream's bytes. An insert (a text file read into the selection) is
//      judged whole first: a UTF-8 file becomes cp1252 whatever the OEM flag
//      says, any other follows the flag (platform/codepage.h); and every
//      line end, CR LF, LF or CR, becomes the control's CR LF, so a file
//      with Unix or old Mac line ends keeps its lines. After every load,
//      paste and change of the text the keywords are bold and nothing else
//      is.
//   6. Reading a text file changes the text only when the file could be
//      read; saving one that cannot be written tells the user with the
//      stream's error text (StreamErrorText), never silently.
//   7. Search and replace run through one find/replace question at a time,
//      which stays open beside the window; they never loop: a replace-all is
//      ReplaceAll from the selection on; a replace takes the selection only
//      when it equals the find text under the search's own case rule. A
//      search without a hit says so, except for a replace-all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/provider.h"
#include "platform/framework/dialog.h"
#include "platform/win/winuser.h"
#include "runtime/toolkit/kxstream.h"

namespace kxrichedit {

// Commands of the window (the edit commands of the framework's ids).
constexpr int kCmEditCut = 24322;
constexpr int kCmEditCopy = 24323;
constexpr int kCmEditPaste = 24324;
constexpr int kCmEditDelete = 24325;
constexpr int kCmEditClear = 24326;
constexpr int kCmReadText = 24332;
constexpr int kCmSaveText = 24334;
constexpr int kCmEditFind = 24351;
constexpr int kCmEditReplace = 24352;
constexpr int kCmEditFindNext = 24353;
constexpr int kObjectMenu = 11900;

class TKxKeywords {
 public:
  static constexpr size_t kMaxLength = 40;
  void Add(std::string_view word);
  bool Contains(std::string_view lowerWord) const;
  bool Empty() const { return words_.empty(); }

 private:
  std::vector<std::string> words_;
};

// The cp1252 lower case of a text.
std::string LowerText(std::string_view text);

// end -1: to the end of the text.
void ApplyKeywordFormatting(win::HWND edit, const TKxKeywords& keywords, int start, int end);
void HighlightWordAtCaret(win::HWND edit, const TKxKeywords& keywords);
// Answers the number of replacements; flags are FR_MATCHCASE and FR_WHOLEWORD.
int ReplaceAll(win::HWND edit, std::string_view find, std::string_view replace, win::DWORD flags, int from = 0);

class TKxRichEdit : public fw::TControl {
 public:
  TKxRichEdit(fw::TWindow* parent, int id, const char* text, int x, int y, int w, int h);
  TKxRichEdit(fw::TWindow* parent, int resourceId);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  void AddKeyword(const char* word) { Keywords.Add(word ? word : ""); }
  // Replace the whole text by the stream's bytes, or the selection by the
  // stream's text with its line ends made CR LF (rule 5).
  void LoadFromStream(kxobject::TKxStream& stream, bool oem);
  void InsertFromStream(kxobject::TKxStream& stream, bool oem);
  // Writes the whole text; answers the stream's status (0: written).
  int32_t WriteToStream(kxobject::TKxStream& stream);
  // Bold off over the range, then the keywords of its lines bold (end -1: to
  // the end of the text).
  void ApplyDefaultFormatting(int start, int end) { ApplyKeywordFormatting(GetHandle(), Keywords, start, end); }
  // The word that holds or precedes the caret, at most maxLen characters.
  bool GetWordAtCaret(char* buffer, int maxLen);
  int GetTextLength();
  void SelectAll() { SetSelection(0, -1); }
  void SelectLine(int line);
  void SetSelection(int start, int end);
  // The line with its line break (-1: the caret's line).
  void DeleteLine(int line);
  bool IsReadOnly() const;

  // Search and replace for the flags of the find/replace question
  // (FR_...), find and replacement text (rule 7). False when a search found
  // nothing.
  bool SearchStep(win::DWORD flags, std::string_view find, std::string_view replace);
  // The open find or replace question, or null.
  dialogs::FindReplaceSession* FindSession() const { return session_ && !session_->Closed() ? session_.get() : nullptr; }

  TKxKeywords Keywords;
  uint8_t WantTabs = 0;
  uint8_t CanSaveText = 1;
  int TextLimit = 0;  // 0: the control's own
  // The find/replace question's state: flags (FR_...), texts.
  win::DWORD SearchFlags = dialogs::FR_DOWN;
  std::string SearchFind, SearchReplace;
  // The action the question asked for last (FR_FINDNEXT, ...), 0 after it
  // closed.
  win::DWORD SearchCmd = 0;

 protected:
  void CmReadText();
  void CmSaveText();
  void CeReadText(fw::TCommandEnabler& ce);
  void CeSaveText(fw::TCommandEnabler& ce);
  void CmPaste() { SendMessage(win::WM_PASTE); }
  void CmCut() { SendMessage(win::WM_CUT); }
  void CmCopy() { SendMessage(win::WM_COPY); }
  void CmDelete() { SendMessage(win::WM_CLEAR); }
  void CeSelection(fw::TCommandEnabler& ce);
  win::LRESULT EvPaste(win::WPARAM, win::LPARAM);
  void EnChange();
  win::LRESULT EvGetDlgCode(win::WPARAM, win::LPARAM) { return 4; }  // DLGC_WANTALLKEYS
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvChar(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvRButtonDown(win::UINT keys, win::POINT p);
  void CmFind() { OpenSearch(false); }
  void CmReplace() { OpenSearch(true); }
  void CmFindNext();
  win::LRESULT EvFindMsg(win::WPARAM, win::LPARAM lParam);

 private:
  void StreamIn(kxobject::TKxStream& stream, bool oem, bool selection);
  void OpenSearch(bool replace);
  std::unique_ptr<dialogs::FindReplaceSession> session_;
};

}  // namespace kxrichedit
