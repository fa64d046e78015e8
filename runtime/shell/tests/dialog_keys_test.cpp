// Every dialog of the program's own resource scripts works by keyboard alone.
//
// The scripts are the ones qmkrun32 is built from (QMKRUN32_QRC_SCRIPTS, the
// build's own list), compiled here by the resource compiler itself, so every
// dialog template of the program is walked and none of the tests' own. Each
// template is made by the dialog manager with every control shown and
// enabled (what a template hides or greys the program shows and enables
// when it applies, and then the keys must reach it), and the keys are
// pressed for real through the dialog's keyboard interface:
//
//   1. Tab: at least one control is a tab stop, and every edit, list, combo
//      box and button that takes input (not a group box) is reached by Tab
//      from the first tab stop, or by the arrows within a WS_GROUP run from
//      a control Tab reaches (the manager's own group keys).
//   2. Access letters: the "&" letters of the template's labels, buttons,
//      check boxes, radio buttons and group boxes are unique in the dialog,
//      upper and lower case being one letter; a page of a frame is judged
//      together with the frame's own buttons. A letter shared presses
//      nothing in the manager, it only moves the focus among its owners.
//      The captions are the program's own texts and keep their letters, so
//      the letters they share stand in kExceptions one by one: a new
//      template that shares one fails.
//   3. Alt+letter reaches its control: a button's focuses and clicks it; a
//      label's (a static or a group box: the manager moves the focus to the
//      next tab stop after it) focuses the control right after it in the
//      template, which must take input, else the letter leads nowhere.
//   4. Esc: the manager sends IDCANCEL, which every framework dialog answers
//      by closing; so a button "Abbrechen" must be IDCANCEL itself, else
//      Esc closes the dialog past the button's own work.
//   5. Enter: a dialog with OK has a default push button, and Enter from a
//      control that does not take Enter itself clicks it.
//
// What a template legitimately does otherwise stands in kExceptions with its
// reason; an exception that no longer applies fails, so the table stays true.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls/dialog.h"
#include "platform/resources/qrc/reader.h"
#include "platform/resources/resources.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace dialog_keys {

using namespace win;

enum class Rule { kTabStop, kReached, kLetterUnique, kLetterLeads, kEscape, kEnter };

const char* NameOf(Rule rule) {
  switch (rule) {
    case Rule::kTabStop: return "a tab stop";
    case Rule::kReached: return "reached by Tab or the arrows";
    case Rule::kLetterUnique: return "access letter unique";
    case Rule::kLetterLeads: return "the letter leads to its control (a label's to the next)";
    case Rule::kEscape: return "Esc is the Cancel button";
    case Rule::kEnter: return "Enter clicks the default button";
  }
  return "?";
}

// A dialog (its id as the script writes it) and, where the rule is about one
// control, that control's id (0: the dialog as a whole); for a shared access
// letter, the letter (in lower case).
struct Exception {
  const char* dialog;
  int control;
  Rule rule;
  const char* reason;
};

// The reason of every shared letter the program's captions give: Alt+letter
// then moves the keyboard among the letter's owners, Enter or Space presses.
constexpr const char* kOwnCaptions = "the dialog's captions as the program has always shown them";

const Exception kExceptions[] = {
    {"MASK_TEMPLATE", 0, Rule::kTabStop, "a record view's window: its form's controls fill it at run time"},
    {"POPUP_TEMPLATE", 0, Rule::kTabStop, "a pop-up form's window: its form's controls fill it at run time"},
    {"12002", 0, Rule::kTabStop, "a notice shown while the program works: nothing in it takes keys"},
    {"12805", 0, Rule::kTabStop, "the import's progress page: only the wizard's buttons take keys there"},
    {"MASK_TEMPLATE", 0, Rule::kEscape, "a record view's window inside the data window, whose Esc it is"},
    {"11008", 202, Rule::kReached, "read-only: a figure of the network monitor"},
    {"11008", 203, Rule::kReached, "read-only: a figure of the network monitor"},
    {"11006", 's', Rule::kLetterUnique, kOwnCaptions},
    {"11006", 'l', Rule::kLetterUnique, kOwnCaptions},
    {"10509", 'o', Rule::kLetterUnique, kOwnCaptions},
    {"10509", 'l', Rule::kLetterUnique, kOwnCaptions},
    {"11003", 's', Rule::kLetterUnique, kOwnCaptions},
    {"11003", 't', Rule::kLetterUnique, kOwnCaptions},
    {"10513", 'a', Rule::kLetterUnique, kOwnCaptions},
    {"10508", 'o', Rule::kLetterUnique, kOwnCaptions},
    {"10508", 'a', Rule::kLetterUnique, kOwnCaptions},
    {"11001", 'o', Rule::kLetterUnique, kOwnCaptions},
    {"10800", 'o', Rule::kLetterUnique, kOwnCaptions},
    {"11300", 'o', Rule::kLetterUnique, kOwnCaptions},
    {"11300", 'a', Rule::kLetterUnique, kOwnCaptions},
};

// The pages of a frame: the frame's own buttons (made by the frame, not by a
// template) share the keyboard with each page. The wizard's frame answers
// Enter (Weiter) and Esc itself, so those rules are the frame's.
struct Frame {
  std::vector<std::string> pages;
  std::vector<std::string> buttons;  // their texts
};
const Frame kFrames[] = {
    {{"12800", "12801", "12802", "12803", "12804", "12805"}, {"< &Zurueck", "&Weiter >", "&Abbrechen", "&Hilfe"}},
};

struct Found {
  std::string dialog;
  int control;
  Rule rule;
  std::string what;
};

std::string IdOf(const qrc::Resource& r) { return r.idNumber ? std::to_string(r.idNumber) : r.idName; }

bool IsClass(const platform::DialogItem& item, const char* name) { return SameName(item.className, name); }
bool IsGroupBox(const platform::DialogItem& item) {
  return IsClass(item, kButtonClass) && (item.style & BS_TYPEMASK) == BS_GROUPBOX;
}
// A control the user gives input to: an edit, list, combo box or any button
// but a group box.
bool TakesInput(const platform::DialogItem& item) {
  return IsClass(item, kEditClass) || IsClass(item, kListBoxClass) || IsClass(item, kComboBoxClass) ||
         (IsClass(item, kButtonClass) && !IsGroupBox(item));
}
// A label whose letter the manager passes on to the next tab stop.
bool IsLabel(const platform::DialogItem& item) { return IsClass(item, kStaticClass) || IsGroupBox(item); }

// The control of the dialog that holds h (the edit of a combo box is its
// combo box's), or null.
HWND ControlOf(HWND dialog, HWND h) {
  for (; h; h = GetParent(h))
    if (GetParent(h) == dialog) return h;
  return nullptr;
}

class DialogKeys : public zettest::UiTest {
 protected:
  // The templates of the program's own scripts, in script order.
  std::vector<std::pair<std::string, platform::DialogTemplate>> ProgramDialogs() {
    qrc::Compiler compiler;
    std::stringstream list(QMKRUN32_QRC_SCRIPTS);
    for (std::string script; std::getline(list, script, '|');) {
      std::string text;
      EXPECT_TRUE(qrc::ReadWholeFile(script, text)) << script;
      compiler.AddScript(text, script, qrc::ReadWholeFile);
    }
    std::vector<std::pair<std::string, platform::DialogTemplate>> dialogs;
    for (const qrc::Resource& r : compiler.Resources()) {
      if (r.typeNumber != platform::RT_DIALOG) continue;
      platform::DialogTemplate t;
      EXPECT_TRUE(platform::DecodeDialog(r.bytes, t)) << IdOf(r);
      dialogs.emplace_back(IdOf(r), std::move(t));
    }
    return dialogs;
  }

  // Focuses a control as the manager does (WM_NEXTDLGCTL).
  static void FocusOn(HWND dialog, HWND control) {
    SendMessage(dialog, WM_NEXTDLGCTL, WPARAM(control.id), 1);
  }
  HWND PressFrom(HWND dialog, HWND from, UINT vk, bool alt = false, uint8_t character = 0) {
    FocusOn(dialog, from);
    if (alt) InjectKey(VK_MENU, true);
    DialogKey(dialog, vk, character);
    if (alt) InjectKey(VK_MENU, false);
    Settle();
    return ControlOf(dialog, GetFocus());
  }

  // Checks one dialog; page letters of its frame join its own.
  void Check(const std::string& id, const platform::DialogTemplate& source, const Frame* frame,
             std::vector<Found>& found) {
    const auto fault = [&](int control, Rule rule, const std::string& what) {
      found.push_back({id, control, rule, what});
    };
    platform::DialogTemplate t = source;
    t.style |= WS_VISIBLE;
    for (platform::DialogItem& item : t.items) {
      item.style = (item.style | WS_VISIBLE) & ~WS_DISABLED;
      // A class the program registers with its own objects (the picture
      // control) stands in as a static: it is no tab stop and takes no keys.
      if (!IsClass(item, kButtonClass) && !IsClass(item, kEditClass) && !IsClass(item, kStaticClass) &&
          !IsClass(item, kListBoxClass) && !IsClass(item, kComboBoxClass)) {
        EXPECT_FALSE(item.style & WS_TABSTOP) << id << ": " << item.className;
        item.className = kStaticClass;
      }
    }
    commands.clear();
    HWND parent;
    if (t.style & WS_CHILD)
      parent =
          CreateWindowEx(0, kStaticClass, "Rahmen", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0);
    const HWND d = CreateDialogIndirectParam(t, parent, &Record, 0);
    ASSERT_TRUE(d) << id;
    const auto item = [&](const platform::DialogItem& i) { return GetDlgItem(d, i.id); };

    // 1. Tab and the group keys.
    const HWND first = GetNextDlgTabItem(d, nullptr, false);
    if (!first) fault(0, Rule::kTabStop, "no control is a tab stop");
    std::vector<HWND> reached;
    const auto isReached = [&](HWND h) { return std::find(reached.begin(), reached.end(), h) != reached.end(); };
    std::vector<HWND> todo;
    if (first) todo.push_back(first);
    while (!todo.empty()) {
      const HWND h = todo.back();
      todo.pop_back();
      if (!h || isReached(h)) continue;
      reached.push_back(h);
      for (const UINT vk : {VK_TAB, VK_DOWN, VK_UP}) todo.push_back(PressFrom(d, h, vk));
    }
    for (const platform::DialogItem& i : t.items)
      if (TakesInput(i) && i.id != 0xFFFF && !isReached(item(i)))
        fault(i.id, Rule::kReached, "'" + i.text + "' (" + i.className + ") is reached by no key");

    // 2. and 3. The access letters, with no radio button checked (the keys
    // above checked some), so a label's letter lands on its group's first.
    for (const platform::DialogItem& i : t.items)
      if (IsClass(i, kButtonClass)) SendMessage(item(i), BM_SETCHECK, BST_UNCHECKED);
    std::map<uint8_t, std::vector<std::string>> owners;
    if (frame)
      for (const std::string& b : frame->buttons) owners[MnemonicOf(b)].push_back(b + " (the frame's)");
    for (const platform::DialogItem& i : t.items)
      if (const uint8_t letter = MnemonicOf(i.text)) owners[letter].push_back(i.text);
    for (const auto& [letter, texts] : owners) {
      if (texts.size() < 2) continue;
      std::string all;
      for (const std::string& s : texts) all += " '" + s + "'";
      fault(letter, Rule::kLetterUnique, std::string("'") + char(letter) + "' for" + all);
    }
    for (size_t k = 0; k < t.items.size(); ++k) {
      const platform::DialogItem& i = t.items[k];
      const uint8_t letter = MnemonicOf(i.text);
      if (!letter || owners[letter].size() > 1) continue;
      const zettest::TypedKey key = zettest::KeyForCharacter(letter);
      // From a control other than the one the letter should reach.
      const HWND target = IsLabel(i) ? (k + 1 < t.items.size() ? item(t.items[k + 1]) : HWND()) : item(i);
      const HWND from = first && first != target ? first : GetNextDlgTabItem(d, first, false);
      commands.clear();
      const HWND landed = PressFrom(d, from, key.vk, true, letter);
      const bool leads = IsLabel(i) ? k + 1 < t.items.size() && TakesInput(t.items[k + 1]) && landed == target
                                    : landed == target && std::count(commands.begin(), commands.end(), i.id) == 1;
      if (!leads)
        fault(i.id, Rule::kLetterLeads,
              "'" + i.text + "' leads to " +
                  (landed ? "control " + std::to_string(GetDlgCtrlID(landed)) : std::string("nothing")) +
                  (IsLabel(i) ? "" : ", clicks " + std::to_string(commands.size())));
    }

    // 4. and 5. Esc and Enter, for a dialog of its own (a page's are its frame's).
    if (!frame) {
      for (const platform::DialogItem& i : t.items) {
        std::string text = i.text;
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        if (IsClass(i, kButtonClass) && text == "Abbrechen" && i.id != IDCANCEL)
          fault(i.id, Rule::kEscape, "'" + i.text + "' is not IDCANCEL");
      }
      commands.clear();
      PressFrom(d, first ? first : HWND(), VK_ESCAPE);
      if (commands != std::vector<int>{IDCANCEL}) fault(0, Rule::kEscape, "Esc sends no IDCANCEL");
      if (GetDlgItem(d, IDOK)) {
        const LRESULT def = SendMessage(d, DM_GETDEFID);
        const int defId = HIWORD(uintptr_t(def)) == DC_HASDEFID ? LOWORD(uintptr_t(def)) : 0;
        const HWND button = defId ? GetDlgItem(d, defId) : HWND();
        if (!button || !(SendMessage(button, WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
          fault(0, Rule::kEnter, "no default push button");
        } else {
          // From the first input control reached that leaves Enter to the
          // dialog (a push button takes Enter as its own click).
          MSG enter{};
          enter.message = WM_KEYDOWN;
          enter.wParam = VK_RETURN;
          for (const platform::DialogItem& i : t.items) {
            const HWND h = item(i);
            const LRESULT code = SendMessage(h, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter));
            if (!TakesInput(i) || !isReached(h) ||
                (code & (DLGC_WANTALLKEYS | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
              continue;
            commands.clear();
            PressFrom(d, h, VK_RETURN);
            if (commands != std::vector<int>{defId})
              fault(0, Rule::kEnter, "Enter from '" + i.text + "' (" + i.className + ") does not click the default");
            break;
          }
        }
      }
    }
    DestroyWindow(d);
    if (parent) DestroyWindow(parent);
  }

  // The clicks the dialog heard, in order.
  static inline std::vector<int> commands;
  static LRESULT Record(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) commands.push_back(LOWORD(wParam));
    return msg == WM_COMMAND;
  }
};

TEST_F(DialogKeys, EveryDialogOfTheProgramWorksByKeyboardAlone) {
  const auto dialogs = ProgramDialogs();
  ASSERT_GT(dialogs.size(), 40u);
  std::vector<Found> found;
  for (const auto& [id, t] : dialogs) {
    const Frame* frame = nullptr;
    for (const Frame& f : kFrames)
      if (std::count(f.pages.begin(), f.pages.end(), id)) frame = &f;
    Check(id, t, frame, found);
  }
  std::set<const Exception*> used;
  for (const Found& f : found) {
    const auto excused = std::find_if(std::begin(kExceptions), std::end(kExceptions), [&](const Exception& e) {
      return e.dialog == f.dialog && e.control == f.control && e.rule == f.rule;
    });
    if (excused != std::end(kExceptions)) {
      used.insert(excused);
      continue;
    }
    ADD_FAILURE() << "dialog " << f.dialog << ", " << NameOf(f.rule) << ": " << f.what;
  }
  for (const Exception& e : kExceptions)
    EXPECT_TRUE(used.count(&e)) << "exception no longer needed: dialog " << e.dialog << ", control " << e.control
                                << ", " << NameOf(e.rule);
}

}  // namespace dialog_keys
