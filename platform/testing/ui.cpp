// Headless user-interface tests (see ui.h).
#include "platform/testing/ui.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/dialogs/realprovider.h"
#include "platform/fonts/font.h"
#include "platform/testing/golden.h"
#include "platform/testing/temp_folder.h"
#include "platform/win/scrollinfo.h"

namespace zettest {

// Keeps the recorded order and repeats. An empty `only` lets every entry through, so two WM_PAINT
// entries give two numbers. Otherwise each entry is kept only if its number appears anywhere in
// `only`.
std::vector<win::UINT> MessageSpy::Messages(const std::vector<win::UINT>& only) const {
  std::vector<win::UINT> list;
  for (const auto& e : entries_)
    if (only.empty() || std::find(only.begin(), only.end(), e.message) != only.end()) list.push_back(e.message);
  return list;
}

void MessageSpy::Record(const SpiedMessage& m) {
  // Called by UiTest::Observe for every message and every spy. A message counts only when it is
  // addressed to the spied window itself, or, with children set, to a window that IsChild reports
  // as its descendant.
  if (m.hwnd == hwnd_ || (children_ && win::IsChild(hwnd_, m.hwnd))) entries_.push_back(m);
}

// Appends to the queue of its kind, so answers of one kind are used first in, first out. It
// remembers the kind so that a following IfText narrows exactly this answer, and it returns *this
// for chaining.
ScriptedAnswers& ScriptedAnswers::Queue(Kind kind, Answer answer) {
  answers_[kind].push_back(std::move(answer));
  lastQueued_ = kind;
  return *this;
}

ScriptedAnswers& ScriptedAnswers::MessageBox(int answer) { return Queue(kBox, Answer{}.Value(answer)); }

ScriptedAnswers& ScriptedAnswers::OpenFile(std::string path, bool cancel) {
  return Queue(kOpen, Answer{}.Path(std::move(path), cancel));
}

ScriptedAnswers& ScriptedAnswers::BrowseFolder(std::string path, bool cancel) {
  return Queue(kFolder, Answer{}.Path(std::move(path), cancel));
}

ScriptedAnswers& ScriptedAnswers::PrintDialog(std::function<void(dialogs::PrintDialogRequest&)> choose) {
  // An empty function means the user cancels. The "cancel" or "print" path is only shown when
  // ExpectAllUsed reports a leftover answer.
  const bool cancel = !choose;
  Answer answer = Answer{}.Path(cancel ? "cancel" : "print", cancel);
  answer.choose = std::move(choose);
  return Queue(kPrint, std::move(answer));
}

ScriptedAnswers& ScriptedAnswers::IfText(std::string part) {
  // When that queue is empty (nothing queued yet, or already taken), the part is dropped silently.
  if (!answers_[lastQueued_].empty()) answers_[lastQueued_].back().part = std::move(part);
  return *this;
}

// Reads log_.back(), so every caller must log its question before calling this.
const ScriptedAnswers::Answer* ScriptedAnswers::Take(Kind kind, const std::string& text) {
  auto& queue = answers_[kind];
  if (queue.empty()) {
    ADD_FAILURE() << "unanswered question: " << log_.back();
    return nullptr;
  }
  // The answer is removed from the queue even when its part does not match. A mismatch is
  // therefore reported once here and not again by ExpectAllUsed. The returned pointer stays valid
  // only until the next Take overwrites taken_.
  taken_ = std::move(queue.front());
  queue.erase(queue.begin());
  if (!taken_.part.empty() && text.find(taken_.part) == std::string::npos) {
    ADD_FAILURE() << "question \"" << log_.back() << "\" does not hold \"" << taken_.part << "\"";
    return nullptr;
  }
  return &taken_;
}

void ScriptedAnswers::MessageBox(dialogs::MessageBoxRequest& request) {
  log_.push_back(request.caption + ": " + request.text);
  lastBox_ = request;
  const Answer* answer = Take(kBox, request.text);
  // With no usable answer, the box is answered 0.
  request.answer = answer ? answer->value : 0;
}

template <class Request>
void ScriptedAnswers::AnswerPath(Kind kind, const char* label, Request& request) {
  log_.push_back(std::string(label) + ": " + request.title);
  const Answer* answer = Take(kind, request.title);
  // A missing or cancelled answer leaves `chosen` as the caller set it.
  request.answer = answer && !answer->cancel;
  if (request.answer) request.chosen = answer->path;
}

void ScriptedAnswers::OpenFile(dialogs::OpenFileRequest& request) {
  lastOpen_ = request;
  AnswerPath(kOpen, "open", request);
}

void ScriptedAnswers::BrowseFolder(dialogs::BrowseFolderRequest& request) { AnswerPath(kFolder, "folder", request); }

ScriptedAnswers& ScriptedAnswers::Help(bool shown) { return Queue(kHelp, Answer{}.Value(shown ? 1 : 0)); }

void ScriptedAnswers::Help(dialogs::HelpRequest& request) {
  std::string what;
  switch (request.command) {
    // Each command number maps to a fixed label in the log. Numbers not listed are logged as
    // "command N DATA".
    case 1: what = "context " + std::to_string(request.data); break;
    case 2: what = "quit"; break;
    case 3: what = "contents"; break;
    case 0x101: what = "key " + request.macro; break;
    case 0x102: what = "macro " + request.macro; break;
    default: what = "command " + std::to_string(request.command) + " " + std::to_string(request.data);
  }
  log_.push_back("help: " + request.file + " " + what);
  // Returning before Take means command 2 needs no queued Help answer and never fails the test.
  if (request.command == 2) return;  // a notice, not a question
  // IfText parts are matched against the help file name, not against the command.
  const Answer* answer = Take(kHelp, request.file);
  request.answer = answer && answer->value;
}

void ScriptedAnswers::PrintDialog(dialogs::PrintDialogRequest& request) {
  const std::string kind = request.flags & win::PD_PRINTSETUP ? "setup" : "print";
  log_.push_back("print: " + kind);
  // The part is matched against "setup" when PD_PRINTSETUP is set, otherwise against "print".
  const Answer* answer = Take(kPrint, kind);
  // Answered false first, so a failed Take leaves the question cancelled. When cancel is false,
  // `choose` is non-empty, because cancel was derived as !choose when the answer was queued.
  request.answer = false;
  if (!answer || answer->cancel) return;
  answer->choose(request);
  request.answer = true;
}

ScriptedAnswers& ScriptedAnswers::ChooseColor(win::COLORREF color, bool cancel) {
  // The colour travels in `value`. Path("", cancel) only sets the cancel flag.
  return Queue(kColor, Answer{}.Value(int(color)).Path("", cancel));
}

void ScriptedAnswers::ChooseColor(dialogs::ChooseColorRequest& request) {
  char shown[16];
  // Two hex digits each for red, green and blue: RGB(255,128,0) gives "FF8000". Sixteen bytes hold
  // the six digits and the terminator. The same string is logged and matched by IfText.
  std::snprintf(shown, sizeof shown, "%02X%02X%02X", win::GetRValue(request.color), win::GetGValue(request.color),
                win::GetBValue(request.color));
  log_.push_back(std::string("color: ") + shown);
  lastColor_ = request;
  const Answer* answer = Take(kColor, shown);
  request.answer = answer && !answer->cancel;
  if (request.answer) request.color = win::COLORREF(answer->value);
}

ScriptedAnswers& ScriptedAnswers::PopupMenu(std::string item) { return Queue(kPopup, Answer{}.Item(std::move(item))); }

ScriptedAnswers& ScriptedAnswers::PopupMenuByInput() {
  Answer answer;
  answer.byInput = true;
  answer.item = "(input)";
  return Queue(kPopup, std::move(answer));
}

ScriptedAnswers& ScriptedAnswers::PopupMenu(win::UINT command) { return Queue(kPopup, Answer{}.Value(int(command))); }

void ScriptedAnswers::TrackPopupMenu(dialogs::TrackPopupMenuRequest& request) {
  // The answer is reset before lastPopup_ is copied, so LastPopupMenu shows the request as asked.
  // Pop-ups bypass Take: an empty queue dismisses the menu without a failure, and IfText parts are
  // never checked here.
  request.answer = 0;
  lastPopup_ = request;
  auto& queue = answers_[kPopup];
  if (queue.empty()) {
    log_.push_back("popup: -");
    return;
  }
  const Answer answer = std::move(queue.front());
  queue.erase(queue.begin());
  if (answer.byInput) {
    // The base class runs the menu loop, so the injected keys and clicks decide the command.
    dialogs::InteractionProvider::TrackPopupMenu(request);
    log_.push_back("popup: input: " + std::to_string(request.answer));
    return;
  }
  const std::string name = answer.item.empty() ? std::to_string(answer.value) : answer.item;
  // PickMenuItem uses the command number only when the item text is empty. A result of 0 means the
  // item was disabled or not found.
  request.answer = PickMenuItem(request.menu, request.owner, answer.item, win::UINT(answer.value));
  log_.push_back("popup: " + name + (request.answer ? "" : " (disabled)"));
}

ScriptedAnswers& ScriptedAnswers::SaveFile(std::string path, bool cancel) {
  return Queue(kSave, Answer{}.Path(std::move(path), cancel));
}

void ScriptedAnswers::SaveFile(dialogs::OpenFileRequest& request) {
  lastOpen_ = request;
  AnswerPath(kSave, "save", request);
}

ScriptedAnswers& ScriptedAnswers::ChooseFont(std::function<void(dialogs::ChooseFontRequest&)> choose) {
  const bool cancel = !choose;
  Answer answer = Answer{}.Path(cancel ? "cancel" : "font", cancel);
  answer.font = std::move(choose);
  return Queue(kFont, std::move(answer));
}

void ScriptedAnswers::ChooseFont(dialogs::ChooseFontRequest& request) {
  const std::string face = win::FaceNameOf(request.logFont);
  log_.push_back("font: " + face);
  // The part is matched against the face name of the font shown first.
  const Answer* answer = Take(kFont, face);
  request.answer = false;
  if (!answer || answer->cancel) return;
  // Called only for a non-empty function, since cancel is set exactly when it is empty.
  answer->font(request);
  request.answer = true;
}

std::unique_ptr<dialogs::FindReplaceSession> ScriptedAnswers::FindReplace(const dialogs::FindReplaceRequest& request) {
  log_.push_back((request.replace ? "replace: " : "find: ") + request.findWhat);
  // The caller owns the session; only a raw pointer is kept here. The two destructors clear each
  // other's pointer, so whichever object dies first leaves the other without a dangling pointer.
  auto session = std::make_unique<ScriptedFindReplace>(request, this);
  session_ = session.get();
  return session;
}

ScriptedAnswers::~ScriptedAnswers() {
  if (session_) session_->answers_ = nullptr;
}

ScriptedFindReplace::ScriptedFindReplace(const dialogs::FindReplaceRequest& request, ScriptedAnswers* answers)
    : dialogs::FindReplaceSession(request), answers_(answers) {}

ScriptedFindReplace::~ScriptedFindReplace() {
  if (answers_ && answers_->session_ == this) answers_->session_ = nullptr;
}

void ScriptedFindReplace::FindNext(std::string findWhat, win::DWORD options) {
  // Find Next keeps the replace text already held in the request.
  Press(dialogs::FR_FINDNEXT, std::move(findWhat), request_.replaceWith, options);
}

void ScriptedFindReplace::Replace(std::string findWhat, std::string replaceWith, win::DWORD options) {
  Press(dialogs::FR_REPLACE, std::move(findWhat), std::move(replaceWith), options);
}

void ScriptedFindReplace::ReplaceAll(std::string findWhat, std::string replaceWith, win::DWORD options) {
  Press(dialogs::FR_REPLACEALL, std::move(findWhat), std::move(replaceWith), options);
}

void ScriptedFindReplace::Close() {
  // Close sends FR_DIALOGTERM with the current texts and flags unchanged.
  Press(dialogs::FR_DIALOGTERM, request_.findWhat, request_.replaceWith, request_.flags);
}

void ScriptedFindReplace::Press(win::DWORD action, std::string findWhat, std::string replaceWith,
                                win::DWORD options) {
  // Closed() comes from the base session; any press after it fails instead of sending.
  if (Closed()) {
    ADD_FAILURE() << "the find dialog is closed";
    return;
  }
  const char* name = action == dialogs::FR_FINDNEXT    ? "next"
                     : action == dialogs::FR_REPLACE  ? "replace"
                     : action == dialogs::FR_REPLACEALL ? "all"
                                                        : "close";
  // The log is written only while the ScriptedAnswers still lives.
  if (answers_) answers_->log_.push_back(std::string("findreplace: ") + name + " " + findWhat + "|" + replaceWith);
  constexpr win::DWORD kOptions = dialogs::FR_DOWN | dialogs::FR_WHOLEWORD | dialogs::FR_MATCHCASE;
  // Only the three option bits are replaced; every other flag is kept. For example, flags
  // FR_DOWN|FR_MATCHCASE with options FR_WHOLEWORD become FR_WHOLEWORD.
  request_.flags = (request_.flags & ~kOptions) | (options & kOptions);
  request_.findWhat = std::move(findWhat);
  request_.replaceWith = std::move(replaceWith);
  Send(action);
}

void ScriptedAnswers::ExpectAllUsed() {
  for (auto& queue : answers_) {
    for (const Answer& a : queue)
      ADD_FAILURE() << "answer never used: "
                    << (!a.item.empty() ? a.item : a.path.empty() ? std::to_string(a.value) : a.path) << " for \""
                    << a.part << "\"";
    // Clearing the queues makes a second call report nothing new.
    queue.clear();
  }
}

void UiTest::SetUp() {
  platform::fonts::SetTestFont(true);
  win::ResetWindowSystem();
  win::SetClock(&clock_);
  backend_.Install();
  // The display calls RunStep whenever a loop waits, so script steps run from inside the code
  // under test.
  backend_.SetScript([this] { return RunStep(); });
  win::SetMessageObserver(&UiTest::Observe, this);
  dialogs::SetInteractionProvider(&answers_);
  // A folder of the test's own, never a shared one: TearDown removes it whole.
  temp_ = platform::testing::MakeTempFolder("qmkui").string();
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME",
                           "XDG_DOCUMENTS_DIR"}) {
    const char* old = std::getenv(name);
    // "\x01" marks a variable that was unset, so TearDown unsets it again instead of setting it to
    // an empty value.
    savedEnv_.emplace_back(name, old ? old : std::string("\x01"));
    if (std::string_view(name) == "XDG_DOCUMENTS_DIR") {
      // Unset rather than redirected, so nothing points the documents folder anywhere but the
      // temporary HOME.
      unsetenv(name);
      continue;
    }
    // Each variable gets its own subfolder named after it, for example temp_/HOME.
    const std::string dir = temp_ + "/" + name;
    std::filesystem::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
}

void UiTest::TearDown() {
  std::vector<std::string> left;
  // Names of unrun steps are collected first but reported last, after every restore below has run.
  for (const Step& s : steps_) left.push_back(s.name);
  // The observer and provider are unhooked before the queues are checked and before the window
  // system is reset.
  win::SetMessageObserver(nullptr, nullptr);
  dialogs::SetInteractionProvider(nullptr);
  answers_.ExpectAllUsed();
  win::ResetWindowSystem();
  win::SetClock(nullptr);
  win::SetBackend(nullptr);
  for (const auto& [name, value] : savedEnv_) {
    if (value == "\x01") unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
  std::error_code ignored;
  // Removal errors are ignored, so cleanup never throws.
  std::filesystem::remove_all(temp_, ignored);
  for (const std::string& name : left) ADD_FAILURE() << "script step never ran: " << name;
}

MessageSpy& UiTest::Spy(win::HWND hwnd, bool children) {
  // Each spy is held in a unique_ptr, so references handed out stay valid as more spies are added.
  spies_.push_back(std::make_unique<MessageSpy>(hwnd, children));
  return *spies_.back();
}

void UiTest::UseRealDialogs() {
  // Scripted answers queued earlier are still checked by ExpectAllUsed at TearDown.
  realDialogs_ = std::make_unique<dialogs::RealProvider>();
  dialogs::SetInteractionProvider(realDialogs_.get());
}

win::HWND UiTest::ShownDialog(std::string_view captionUtf8) {
  // Window texts are compared in cp1252, so the caption is converted first. The active window is
  // tried before the focus's top-level window.
  const std::string caption = platform::Utf8ToCp1252(captionUtf8);
  for (win::HWND h : {win::GetActiveWindow(), win::GetTopLevel(win::GetFocus())})
    if (h && win::IsWindowVisible(h) && win::IsWindowEnabled(h) && win::GetWindowText(h) == caption) return h;
  return {};
}

void UiTest::ClickItem(win::HWND dialog, int id) {
  const win::HWND item = win::GetDlgItem(dialog, id);
  if (!item) {
    ADD_FAILURE() << "no item " << id;
    return;
  }
  win::RECT r;
  win::GetClientRect(item, &r);
  // Clicks the centre of the item's client area: a 75 x 23 button is clicked at (37, 11).
  Click(item, r.right / 2, r.bottom / 2);
}

void UiTest::DialogKey(win::HWND dialog, win::UINT vk, uint8_t character) {
  win::InjectKey(vk, true, character);
  win::InjectKey(vk, false);
  win::MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) {
      // The quit is posted again so the outer loop still sees it, and pumping stops here.
      win::PostQuitMessage(int(msg.wParam));
      return;
    }
    // IsDialogMessage gets each message first, so Tab, Enter, Esc and mnemonics act as in the
    // dialog's own loop. The IsWindow check stops this once a key has closed the dialog.
    if (win::IsWindow(dialog) && win::IsDialogMessage(dialog, &msg)) continue;
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
  }
}

void UiTest::TypeInto(win::HWND dialog, int id, std::string_view utf8) {
  const win::HWND item = win::GetDlgItem(dialog, id);
  if (!item) {
    ADD_FAILURE() << "no item " << id;
    return;
  }
  win::SetFocus(item);
  // Selecting 0 to -1 covers the whole text, so the typing replaces it.
  win::SendMessage(item, win::EM_SETSEL, 0, -1);
  Type(utf8);
}

void UiTest::Observe(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, bool posted,
                     void* self) {
  // `self` is the fixture registered in SetUp. Every spy sees every message and filters it in
  // Record.
  for (auto& spy : static_cast<UiTest*>(self)->spies_) spy->Record({hwnd, msg, wParam, lParam, posted});
}

void UiTest::When(std::function<bool()> condition, std::function<void()> action, std::string name) {
  steps_.push_back({std::move(condition), std::move(action), std::move(name)});
}

// Only the front step's condition is tested, so a later step waits for every earlier one. The step
// is removed before its action runs, so a nested wait or a newly added step cannot run it twice.
// The result tells the display whether a step ran.
bool UiTest::RunStep() {
  if (steps_.empty() || !steps_.front().condition()) return false;
  Step step = std::move(steps_.front());
  steps_.erase(steps_.begin());
  step.action();
  return true;
}

void UiTest::Click(win::HWND hwnd, int x, int y, win::MouseButton button) {
  win::POINT p{x, y};
  win::ClientToScreen(hwnd, &p);
  // A move with no button comes first, so the pointer stands at the point before the press and
  // release.
  win::InjectMouse(p, win::MouseButton::kNone, false);
  win::InjectMouse(p, button, true);
  win::InjectMouse(p, button, false);
  Settle();
}

void UiTest::ClickScrollBar(win::HWND hwnd, int bar, BarPart part) {
  win::RECT client{};
  win::GetClientRect(hwnd, &client);
  const bool vertical = bar == win::SB_VERT;
  const int thickness = win::GetSystemMetrics(vertical ? win::SM_CXVSCROLL : win::SM_CYHSCROLL);
  const int arrow = thickness;  // the arrows are square
  // The bar lies beside the client area, so `across` falls half a thickness past its edge. For a
  // vertical bar with client bottom 200 and thickness 17, the arrow is clicked at y 192 and the
  // track at y 181, with x at right plus 8.
  const int along = (vertical ? client.bottom : client.right) - (part == BarPart::kLowerArrow ? arrow / 2 : arrow + 2);
  const int across = (vertical ? client.right : client.bottom) + thickness / 2;
  Click(hwnd, vertical ? across : along, vertical ? along : across);
}

TypedKey KeyForCharacter(uint8_t c) {
  // A lowercase letter uses its capital's key code without Shift: 'a' (97) gives 65.
  if (c >= 'a' && c <= 'z') return {win::UINT(c - 32), false, c};
  if (c >= 'A' && c <= 'Z') return {win::UINT(c), true, c};
  if (c >= '0' && c <= '9') return {win::UINT(c), false, c};
  switch (c) {
    case 0xE4: return {0xDE, false, c};
    case 0xC4: return {0xDE, true, c};
    case 0xF6: return {0xC0, false, c};
    case 0xD6: return {0xC0, true, c};
    case 0xFC: return {0xBA, false, c};
    case 0xDC: return {0xBA, true, c};
    case 0xDF: return {0xDB, false, c};
    case ' ': return {win::VK_SPACE, false, c};
    case '\r':
    // Both line ends type Return with the character '\r'.
    case '\n': return {win::VK_RETURN, false, '\r'};
    case '\t': return {win::VK_TAB, false, '\t'};
    case '+': return {0xBB, false, c};
    case '#': return {0xBF, false, c};
    case '<': return {0xE2, false, c};
    case '>': return {0xE2, true, c};
    case ',': return {0xBC, false, c};
    case ';': return {0xBC, true, c};
    case '.': return {0xBE, false, c};
    case ':': return {0xBE, true, c};
    case '-': return {0xBD, false, c};
    case '_': return {0xBD, true, c};
  }
  // Any character not listed gets key 0 and only its character.
  return {0, false, c};  // no key of its own: the character alone
}

void UiTest::Key(win::UINT vk, uint8_t character) {
  win::InjectKey(vk, true, character);
  win::InjectKey(vk, false);
  Settle();
}

void UiTest::Type(std::string_view utf8) {
  // The text is converted to cp1252 first, so each byte is one typed character. Shift wraps both
  // the press and the release.
  for (char ch : platform::Utf8ToCp1252(utf8)) {
    const TypedKey k = KeyForCharacter(uint8_t(ch));
    if (k.shift) win::InjectKey(win::VK_SHIFT, true);
    win::InjectKey(k.vk, true, k.character);
    win::InjectKey(k.vk, false);
    if (k.shift) win::InjectKey(win::VK_SHIFT, false);
  }
  Settle();
}

::testing::AssertionResult UiTest::MatchesWindowGolden(win::HWND hwnd, const std::string& goldenDir,
                                                       const std::string& name) {
  const auto shot = win::Snapshot(hwnd);
  if (!shot) return ::testing::AssertionFailure() << "no window to snapshot";
  // The golden is read from goldenDir/goldens/<name>.png.
  return MatchesGolden(*shot, goldenDir + "/goldens/" + name + ".png");
}

namespace {

// Whether the item shows the text (cp1252; the part before a tab).
bool ShowsText(win::HMENU menu, int position, const std::string& text) {
  // The first call, with no buffer, returns the text length. The second call fills the text, with
  // room for its terminator. Only the part before a tab is compared.
  std::string shown(size_t(win::GetMenuStringA(menu, win::UINT(position), nullptr, 0, win::MF_BYPOSITION)), '\0');
  win::GetMenuStringA(menu, win::UINT(position), shown.data(), int(shown.size()) + 1, win::MF_BYPOSITION);
  return shown.substr(0, shown.find('\t')) == text;
}

}  // namespace

win::UINT PickMenuItem(win::HMENU menu, win::HWND owner, const std::string& text, win::UINT command) {
  const std::string wanted = platform::Utf8ToCp1252(text);
  const std::vector<int> path = win::FindMenuItem(menu, [&](win::HMENU m, int i) {
    // Sub-menu entries and items whose ID is 0 can never match.
    if (win::GetSubMenu(m, i) || win::GetMenuItemID(m, i) == 0) return false;
    // The original UTF-8 text decides between the two ways of matching, but the comparison itself
    // uses the cp1252 form.
    return text.empty() ? win::GetMenuItemID(m, i) == command : ShowsText(m, i, wanted);
  });
  if (path.empty()) ADD_FAILURE() << "no menu item \"" << (text.empty() ? std::to_string(command) : text) << "\"";
  return path.empty() ? 0 : win::OpenMenuPath(owner, menu, path);
}

bool UiTest::Menu(win::HWND hwnd, std::initializer_list<std::string_view> items) {
  const win::HMENU bar = win::GetMenu(hwnd);
  std::vector<int> path;
  // Each level searches only the pop-up found at the previous one, and the first matching item
  // wins. If an item with no sub-menu is followed by more items, `m` becomes null and the next
  // search fails.
  for (win::HMENU m = bar; std::string_view item : items) {
    const std::string wanted = platform::Utf8ToCp1252(item);
    int found = -1;
    for (int i = 0; m && i < win::GetMenuItemCount(m) && found < 0; ++i)
      if (ShowsText(m, i, wanted)) found = i;
    if (found < 0) {
      ADD_FAILURE() << "no menu item \"" << item << "\"";
      return false;
    }
    path.push_back(found);
    m = win::GetSubMenu(m, found);
  }
  const win::UINT command = win::OpenMenuPath(hwnd, bar, path);
  // The command goes out in the low word, with 0 in the high word. When the path yields 0, no
  // command is sent and false is returned without a failure.
  if (command) win::SendMessage(hwnd, win::WM_COMMAND, win::MAKEWPARAM(uint16_t(command), 0), 0);
  Settle();
  return command != 0;
}

std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

}  // namespace zettest
