// The form controls in a small host window over a real table: the factory,
// navigation keys, the value exchange and its validation messages, choices,
// the drop list, the lookup check, the buttons, check box and radio group,
// and how they look.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/maskctl.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskctlcheck.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskctlsub.h"
#include "runtime/forms/tests/forms_test_util.h"
#include "runtime/toolkit/kxrichedit.h"

namespace {

using namespace forms;
using kxobject::TRect;

// ARTIKEL: NR automatic, NAME text 20, MENGE integer, AKTIV yes/no, DATUM
// date, ZEIT time, FARBE a choice of five colours.
void ArticleFields(int32_t field, ZetFieldDef* def, uint32_t) {
  // One row per field of ArticleFields: the name, the type and parameter numbers copied into the
  // definition, and two texts. For FARBE the first text holds its five choices; for NR the second
  // names NAME.
  struct {
    const char* name;
    uint16_t type, parameter;
    const char* first;
    const char* second;
  } const defs[] = {{"NR", 9, 1, "", "NAME"}, {"NAME", 1, 20, "", ""},  {"MENGE", 2, 0, "", ""},
                    {"AKTIV", 5, 0, "", ""},   {"DATUM", 6, 0, "", ""}, {"ZEIT", 13, 0, "", ""},
                    {"FARBE", 8, 0, "rot,gruen,blau,gelb,weiss", ""}};
  // The engine passes a 1-based field number, so row field - 1 describes it. Each text is copied
  // into the definition's own buffers.
  std::strcpy(def->name, defs[field - 1].name);
  std::strcpy(def->first, defs[field - 1].first);
  std::strcpy(def->second, defs[field - 1].second);
  // Type and parameter are copied as plain numbers. NAME's parameter of 20 is the text length
  // named in the comment above.
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
}

// The form window stand-in: it answers what controls ask and records what
// they tell it.
class TestHost : public fw::TWindow, public TMaskCtlHost {
 public:
  // The host has no parent and is a visible popup at the origin, 400 by 300. Its window exists
  // only after Create. The source may be null.
  explicit TestHost(dataviews::TDataSource* source) : fw::TWindow(nullptr, "Maske"), source_(source) {
    Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
    Attr.X = 0, Attr.Y = 0, Attr.W = 400, Attr.H = 300;
  }

  uint16_t GetPermissions() const override { return permissions; }
  // With no data source the host reports browse mode. The CanEdit test shows that browse mode
  // refuses editing under every permission set.
  int32_t GetRecordMode() override { return source_ ? source_->GetMode() : kModeBrowse; }
  dataviews::TDataSource* GetDataSource() override { return source_; }
  TMaskCtl* GetCurrentCtl() override { return current; }
  // With refuse set, the host returns false and leaves both the current control and the focus as
  // they were. Otherwise it records the control first and then gives it the focus.
  bool SetCurrentCtl(TMaskCtl* ctl) override {
    if (refuse) return false;
    current = ctl;
    ctl->SetFocus();
    return true;
  }
  void FormToWindow(TRect&) override {}
  // The host returns null for every font index.
  const win::LOGFONT* GetScaledFont(int16_t) override { return nullptr; }
  // The host is its own main window, so link requests that controls send to the main window arrive
  // in WindowProc below as WM_LINKREQUEST.
  win::HWND GetMainWindow() override { return GetHandle(); }
  win::HWND GetMdiClient() override { return win::HWND(); }
  // Only the caption is kept. ValidationCodesShowTheirTexts expects an unknown validation code to
  // land here rather than in a message box.
  void ShowEngineError(const char* caption) override { exprErrors.push_back(caption); }

  fw::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    switch (msg) {
      // The navigation step comes in wParam. It is recorded in arrival order and answered with 0.
      case WM_MASKNAVIGATE: steps.push_back(int(intptr_t(wParam))); return 0;
      // The field error carries a window handle in wParam. The host sends the same message with
      // the same parameters to that window and returns its answer.
      case WM_SHOWFIELDERROR: return win::SendMessage(win::HWND(uint32_t(wParam)), msg, wParam, lParam);
      // lParam points to a TMacroTextRequest; its text is copied before the handler returns 1.
      case WM_EXECMACROTEXT: macros.push_back(reinterpret_cast<TMacroTextRequest*>(lParam)->text); return 1;
      // Kind and prompt are joined as "kind prompt", for example "8 Eintrag für 'Nie' …" in the
      // lookup test. The answer is linkAnswer, which is 0 unless a test sets it.
      case WM_LINKREQUEST: {
        const auto* entry = reinterpret_cast<const TAdlEntry*>(lParam);
        links.push_back(std::to_string(entry->GetKind()) + " " + entry->GetPrompt());
        return linkAnswer;
      }
      // Each drop-button press is counted. When a test sets dropTarget, the press is also
      // forwarded to that edit, which opens its list. Without a target only the count changes.
      case WM_DROPBUTTON:
        ++dropPresses;
        if (dropTarget) dropTarget->SendMessage(msg, wParam, lParam);
        return 0;
      // Only WM_COMMAND with a nonzero lParam, which comes from a child control, records the
      // control id from the low word. The message still goes on to the base window procedure.
      case win::WM_COMMAND:
        if (lParam) clicks.push_back(int(win::LOWORD(wParam)));
        break;
      default: break;
    }
    // Field errors, macro texts, link requests, drop presses and navigation steps return above;
    // every other message ends up here.
    return fw::TWindow::WindowProc(msg, wParam, lParam);
  }

  // The record mode changed: every control hears it, as the form window
  // tells its controls.
  void ModeChanged() {
    // Children that are not mask controls fail the dynamic_cast and are skipped.
    for (fw::TWindow* child : Children())
      if (auto* ctl = dynamic_cast<TMaskCtl*>(child)) ctl->RecordModeChanged();
  }

  // By default every permission bit is set. The CanEdit test narrows this to kPermitEdit or
  // kPermitAppend alone.
  uint16_t permissions = 0xFFFF;
  bool refuse = false;
  // This is what the host answers to every link request. The lookup test sets it to 1 to accept a
  // new key and to 0 to refuse one.
  int linkAnswer = 0;
  TMaskCtl* current = nullptr;
  // This stays null unless a test wires an edit to receive the drop-button presses.
  TMaskEdit* dropTarget = nullptr;
  int dropPresses = 0;
  // Tests clear these vectors before the step they check, because the host never empties them
  // itself.
  std::vector<int> steps, clicks;
  std::vector<std::string> macros, links, exprErrors;

 private:
  dataviews::TDataSource* source_;
};

// Each test gets a fresh ARTIKEL relation in the test's temporary directory. Open fills it and
// builds the form and the host.
class MaskCtl : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The path has no extension: ".DAT" is appended for the relation, and the bare path is also
    // what the lookup test passes as its list source.
    path_ = (std::filesystem::path(TempDir()) / "ARTIKEL").string();
    // A failed create or open stops the test inside SetUp, before any form or window exists.
    ASSERT_EQ(ZetRltnCreate((path_ + ".DAT").c_str(), "", 0, 2, 7, ArticleFields, 0, 0), 0);
    relation_ = ZetRltnOpen((path_ + ".DAT").c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
  }
  // Objects are reset in the reverse order of their creation in Open: host windows first, then the
  // form and its elements, then the data source. Only after that are all relations closed.
  void TearDown() override {
    host_.reset();
    form_.reset();
    source_.reset();
    ZetRltnCloseAll();
    UiTest::TearDown();
  }
  // Rows of (name, amount, active), a form over them on the first record,
  // and the host window (not yet created).
  void Open(const std::vector<std::vector<std::string>>& rows) {
    // A temporary cursor appends the rows. Values go by position to NAME, MENGE and AKTIV, so a
    // shorter row leaves the later fields unset; Cora's AKTIV in the check box test is an example.
    const int32_t c = ZetTableCreate(relation_);
    for (const auto& row : rows) {
      // Each row is appended, filled and then confirmed; any step that fails stops the test.
      ASSERT_EQ(ZetTableAppend(c), 0);
      const char* names[] = {"NAME", "MENGE", "AKTIV"};
      for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(ZetTableSetStr(c, names[i], row[i].c_str()), 0);
      ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    }
    // The filling cursor is removed before the data source is made over the same relation. The
    // source then moves to record 1, the first row given.
    ZetTableDelete(c);
    source_ = std::make_unique<dataviews::TZetDataSource>(relation_);
    ASSERT_GE(source_->MoveTo(1), 0);
    // The form has id 1 and no parent. It is bound to the source before the host, which shares the
    // same source, is made.
    form_ = std::make_unique<formstest::TTestMask>(1, nullptr);
    form_->SetDataSource(source_.get());
    // The host's window is not created here. Tests first add and make their controls, then call
    // Create, so the controls' windows come up with it.
    host_ = std::make_unique<TestHost>(source_.get());
  }
  // Add hands the element to the form and returns the same pointer with its own type, so a test
  // can keep configuring it.
  template <class F>
  F* Add(F* field) {
    form_->AddElement(0, -1, field);
    return field;
  }
  // The factory's control for the element, placed on its bounds.
  template <class C>
  C* Make(TMaskElement* element) {
    // The root factory picks the control class for the element. A wrong class fails the
    // expectation and returns null, yet the control is still placed on the element's bounds.
    TMaskCtl* ctl = RootCtlFactory().CreateCtl(host_.get(), element);
    auto* typed = dynamic_cast<C*>(ctl);
    EXPECT_NE(typed, nullptr);
    TRect r;
    element->GetBounds(r);
    ctl->SetBounds(r);
    return typed;
  }
  // Stored reads the current record's field text through the source's table handle, at most 255
  // characters. The zeroed buffer gives "" when nothing is read.
  std::string Stored(const char* field) {
    char buffer[256] = {};
    ZetTableGetStr(source_->GetTableHandle(), field, buffer, 255);
    return buffer;
  }
  // Hold sends only a press or only a release, so a modifier stays down across the Key calls made
  // between the two.
  void Hold(win::UINT vk, bool down) { win::InjectKey(vk, down); }

  std::string path_;
  int32_t relation_ = 0;
  std::unique_ptr<dataviews::TZetDataSource> source_;
  std::unique_ptr<formstest::TTestMask> form_;
  std::unique_ptr<TestHost> host_;
};

// --- factory ---

class Answering : public TMaskCtlFactory {
 public:
  // The parent receives this factory as a child. Each Create call is counted, and makes decides
  // whether it answers with a label or with null.
  Answering(TMaskCtlFactory* parent, bool makes) : TMaskCtlFactory(parent), makes_(makes) {}
  TMaskCtl* Create(fw::TWindow* parent, TMaskElement* element) override {
    ++asked;
    // The label has id 0 and zero geometry and is bound to the element asked about.
    return makes_ ? new TMaskLabel(parent, 0, nullptr, 0, 0, 0, 0, element) : nullptr;
  }
  int asked = 0;

 private:
  bool makes_;
};

TEST_F(MaskCtl, TheFactoryChoosesByRecordCodeAndKindAndAsksChildrenInOrder) {
  Open({{"Anna", "1", "Ja"}});
  // The FARBE spec gives the selection fields their five choices.
  ZetFieldSpec colour{};
  ASSERT_EQ(0, source_->GetFieldSpec(source_->GetFieldNo("FARBE"), &colour));
  struct Case {
    TMaskElement* element;
    const char* made;
  } cases[] = {
      {Add(new TInputField(nullptr, 0, dtText, TRect{}, "NAME")), "edit"},
      {Add(new TYesNoField(nullptr, 3, TRect{}, "AKTIV")), "check"},
      {Add(new TYesNoField(nullptr, 0, TRect{}, "AKTIV")), "edit"},
      {Add(new TSelectionField(nullptr, 4, TRect{}, colour)), "radio"},
      {Add(new TSelectionField(nullptr, 0, TRect{}, colour)), "edit"},
      {Add(new TExpressionElement(nullptr, 0, TRect{}, "$NAME")), "label"},
      {Add(new TLabelElement(nullptr, 0, TRect{}, "Text")), "none"},
  };
  // The host's window does not exist yet; each made control is owned and destroyed by the
  // unique_ptr.
  for (const auto& c : cases) {
    std::unique_ptr<TMaskCtl> ctl(RootCtlFactory().CreateCtl(host_.get(), c.element));
    // The first class that matches names the result. As the table shows, record code 3 makes a
    // yes/no field a check box and record code 4 makes a selection a radio group. Record code 0
    // makes both of them edits, an expression makes a label, and a plain label element makes no
    // control.
    const char* made = !ctl                                          ? "none"
                       : dynamic_cast<TMaskCheckBox*>(ctl.get())     ? "check"
                       : dynamic_cast<TMaskRadioGroup*>(ctl.get())   ? "radio"
                       : dynamic_cast<TMaskEdit*>(ctl.get())         ? "edit"
                       : dynamic_cast<TMaskLabel*>(ctl.get())        ? "label"
                                                                     : "other";
    // A failing case is reported with the element's record code and kind.
    EXPECT_STREQ(made, c.made) << c.element->GetRecordCode() << "/" << c.element->GetKind();
  }
  // The first child that makes a control wins; later ones are not asked.
  TMaskCtlFactory root(nullptr);
  // The children join the root in the order none, first, second. The root asks them in that order:
  // none declines, first makes a label, and second is never reached.
  Answering none(&root, false), first(&root, true), second(&root, true);
  std::unique_ptr<TMaskCtl> ctl(root.CreateCtl(host_.get(), cases[0].element));
  EXPECT_NE(ctl, nullptr);
  EXPECT_EQ(none.asked, 1);
  EXPECT_EQ(first.asked, 1);
  EXPECT_EQ(second.asked, 0);
}

// --- navigation ---

TEST_F(MaskCtl, NavigationKeysPostStepsAndCtrlNeverNavigates) {
  Open({{"Anna", "1"}});
  auto* edit = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtText, TRect{10, 10, 200, 40}, "NAME")));
  ASSERT_TRUE(host_->Create());
  // The edit gets the focus so that the injected keys reach it.
  win::SetFocus(edit->GetHandle());
  struct Case {
    win::UINT modifier;  // 0: none
    win::UINT key;
    std::vector<int> steps;
  } cases[] = {
      {0, win::VK_RETURN, {kStepEnter}},        {0, win::VK_TAB, {kStepNext}},
      {win::VK_SHIFT, win::VK_TAB, {kStepPrevious}}, {win::VK_CONTROL, win::VK_TAB, {}},
      {win::VK_CONTROL, win::VK_RETURN, {}},    {0, win::VK_UP, {kStepUp}},
      {0, win::VK_DOWN, {kStepDown}},           {win::VK_SHIFT, win::VK_UP, {}},
  };
  // For each case the step list is cleared and the modifier is held around the key. Settle lets
  // posted steps arrive. For example, Shift+Tab gives kStepPrevious, while Ctrl with Tab or
  // Return, and Shift+Up, give nothing.
  for (const auto& c : cases) {
    host_->steps.clear();
    if (c.modifier) Hold(c.modifier, true);
    Key(c.key);
    if (c.modifier) Hold(c.modifier, false);
    Settle();
    EXPECT_EQ(host_->steps, c.steps) << c.key << " with " << c.modifier;
  }
}

// --- value exchange ---

TEST_F(MaskCtl, AnUnmodifiedEditWritesNothingAndARefusedValueStaysWithItsMessage) {
  Open({{"Anna", "5"}});
  auto* amount = Add(new TInputField(nullptr, 0, dtInteger, TRect{10, 10, 200, 40}, "MENGE"));
  // The range rule gives its bounds on two lines, 10 and 20, so the stored amount of 5 already
  // lies outside it.
  ASSERT_EQ(0, amount->SetValidation(kValidLongRange, "10\r\n20", ""));
  // The action in slot 2 reaches the host as macro text when the untouched edit commits, as
  // checked below. It is not run again after a refused commit.
  amount->SetActionText(2, "Verlassen()");
  auto* edit = Make<TMaskEdit>(amount);
  ASSERT_TRUE(host_->Create());
  // The source enters edit mode so that commits may write.
  ASSERT_EQ(0, source_->Edit());
  EXPECT_EQ(edit->GetText(), "5");
  // Untouched: the out-of-range value is not written again, nothing is shown.
  EXPECT_FALSE(edit->IsModified());
  // An unmodified commit succeeds without checking the range or showing anything, even though 5 is
  // out of range.
  EXPECT_TRUE(edit->Commit(true));
  Settle();
  EXPECT_EQ(host_->macros, std::vector<std::string>{"Verlassen()"});
  // A typed value out of range: kept in the edit, the message comes posted.
  win::SetFocus(edit->GetHandle());
  // SetText alone does not mark the edit as modified, so EM_SETMODIFY stands in for typing.
  edit->SetText("30");
  edit->SendMessage(win::EM_SETMODIFY, 1);
  // The OK answer is queued before the message box that the commit will bring up.
  Answers().MessageBox(win::IDOK);
  // The commit fails at once, and -2 stays pending until the posted message is shown. Settle shows
  // the range text, resets the pending result to 0 and leaves "30" in the edit.
  EXPECT_FALSE(edit->Commit(true));
  EXPECT_EQ(edit->GetPendingResult(), -2);
  Settle();
  EXPECT_EQ(Answers().Log().back(), "Eingabefehler: Eintrag muss zwischen 10 und 20 liegen.");
  EXPECT_EQ(edit->GetPendingResult(), 0);
  EXPECT_EQ(edit->GetText(), "30");
  EXPECT_EQ(host_->macros.size(), 1u);
  // A good value is stored and shown as stored.
  edit->SetText("015");
  edit->SendMessage(win::EM_SETMODIFY, 1);
  EXPECT_TRUE(edit->Commit(true));
  EXPECT_EQ(Stored("MENGE"), "15");
  EXPECT_EQ(edit->GetText(), "15");
  EXPECT_FALSE(edit->IsModified());
}

// A text typed into a field that its field refuses (a date or a time that
// is none, a number the field cannot hold, a name of no choice) stays in the
// edit with its message, and the field keeps its value: the record written
// afterwards holds what it held before, on disk too.
TEST_F(MaskCtl, ARefusedTypedValueKeepsTheFieldsValueInTheRecordWritten) {
  Open({{"Anna", "5", "Ja"}});
  ASSERT_EQ(0, source_->Edit());
  char message[256];
  // The three fields get values through the source, and Post writes them. These are the values
  // that every refused text below must leave unchanged.
  for (const auto& [field, value] : {std::pair{"DATUM", "03.04.2001"}, {"ZEIT", "12:34"}, {"FARBE", "blau"}})
    ASSERT_EQ(0, source_->SetFieldText(field, value, message, sizeof message - 1)) << field;
  ASSERT_EQ(0, source_->Post());
  const struct {
    const char* field;
    uint16_t type;
    const char* typed;
  } cases[] = {
      {"DATUM", dtDate, "31.4.2001"}, {"DATUM", dtDate, "1.13.2001"}, {"ZEIT", dtTime, "12:345"},
      {"ZEIT", dtTime, "25:00"},      {"MENGE", dtInteger, "70000"},  {"MENGE", dtInteger, "zw\xF6lf"},
  };
  // The edits stack 30 pixels apart, so the i-th one has its top at 10 + 30·i.
  std::vector<TMaskEdit*> edits;
  for (const auto& c : cases)
    edits.push_back(Make<TMaskEdit>(
        Add(new TInputField(nullptr, 0, c.type, TRect{10, 10 + 30 * int(edits.size()), 200, 40 + 30 * int(edits.size())},
                            c.field))));
  ZetFieldSpec colour{};
  ASSERT_EQ(0, source_->GetFieldSpec(source_->GetFieldNo("FARBE"), &colour));
  // A selection field with record code 0 gets an edit, so a typed name must match one of FARBE's
  // choices.
  auto* choice = Make<TMaskEdit>(Add(new TSelectionField(nullptr, 0, TRect{210, 10, 400, 40}, colour)));
  ASSERT_TRUE(host_->Create());
  // Post ended edit mode, so the source enters it again before typing.
  ASSERT_EQ(0, source_->Edit());
  const auto stored = [&] {
    return std::vector<std::string>{Stored("DATUM"), Stored("ZEIT"), Stored("MENGE"), Stored("FARBE")};
  };
  const std::vector<std::string> before = stored();
  EXPECT_EQ(before, (std::vector<std::string>{"03.04.2001", "12:34", "5", "blau"}));
  // For each refused text: it is typed and marked modified, and the commit must fail. After Settle
  // a new "Eingabefehler: " message must be logged (rfind at 0 tests the prefix), the text must
  // stay in the edit, and all four stored fields must be unchanged.
  const auto typeRefused = [&](TMaskEdit* edit, const char* typed) {
    SCOPED_TRACE(typed);
    win::SetFocus(edit->GetHandle());
    edit->SetText(typed);
    edit->SendMessage(win::EM_SETMODIFY, 1);
    Answers().MessageBox(win::IDOK);
    // The log size is taken before the commit so that ASSERT_GT proves that this commit added a
    // message.
    const size_t shown = Answers().Log().size();
    EXPECT_FALSE(edit->Commit(true));
    Settle();
    ASSERT_GT(Answers().Log().size(), shown);
    EXPECT_EQ(Answers().Log().back().rfind("Eingabefehler: ", 0), 0u) << Answers().Log().back();
    EXPECT_EQ(edit->GetText(), typed);
    EXPECT_EQ(stored(), before);
  };
  // Cases and edits were built in the same order, so index i pairs each typed text with its own
  // edit.
  for (size_t i = 0; i < std::size(cases); ++i) typeRefused(edits[i], cases[i].typed);
  typeRefused(choice, "lila");
  // The record is written with a change of another field: every refused
  // field holds its earlier value on disk.
  ASSERT_EQ(0, source_->SetFieldText("NAME", "Berta", message, sizeof message - 1));
  ASSERT_EQ(0, source_->Post());
  // A second cursor reads the first record straight from the relation, apart from the data
  // source's own copy.
  const int32_t other = ZetTableCreate(relation_);
  ASSERT_GE(ZetTableFirst(other), 0);
  char text[256];
  for (const auto& [field, value] : {std::pair{"NAME", "Berta"}, {"DATUM", "03.04.2001"}, {"ZEIT", "12:34"},
                                     {"MENGE", "5"}, {"FARBE", "blau"}}) {
    ASSERT_EQ(0, ZetTableGetStr(other, field, text, sizeof text - 1));
    EXPECT_STREQ(text, value) << field;
  }
  ZetTableDelete(other);
}

TEST_F(MaskCtl, ValidationCodesShowTheirTexts) {
  Open({{"Anna", "5"}});
  auto* amount = Add(new TInputField(nullptr, 0, dtInteger, TRect{10, 10, 200, 40}, "MENGE"));
  auto* name = Add(new TInputField(nullptr, 0, dtText, TRect{10, 50, 200, 80}, "NAME"));
  auto* forAmount = Make<TMaskEdit>(amount);
  auto* forName = Make<TMaskEdit>(name);
  ASSERT_TRUE(host_->Create());
  struct Case {
    TMaskCtl* ctl;
    // The case table must stay in this column order, with the control first and the shown text
    // last.
    uint16_t kind;  // the name's validation
    const char* rule;
    const char* message;
    int32_t code;
    const char* shown;  // null: nothing
  } cases[] = {
      {forAmount, kValidNone, "", "", 0, nullptr},
      {forAmount, kValidNone, "", "", -1, "Eintrag ist nicht vom richtigen Typ"},
      {forAmount, kValidNone, "", "", -2, "Eintrag muss zwischen -32767 und 32767 liegen."},
      {forName, kValidCondition, "$NAME <> \"\"", "", -3, "Eintrag muss die Bedingung \"$NAME <> \"\"\" erf\xFCllen."},
      {forName, kValidCondition, "$NAME <> \"\"", "Nicht leer", -3, "Nicht leer"},
      {forName, kValidNone, "", "", -4, "Eintrag darf nicht leer bleiben."},
      {forName, kValidPicture, "###", "Drei Ziffern", -5, "Drei Ziffern"},
      {forName, kValidPicture, "###", "", -5, "Eintrag muss zur Maske ### passen."},
      {forName, kValidNone, "", "", -50, "Eintrag nicht g\xFCltig."},
  };
  for (const auto& c : cases) {
    // Only the name field's rule changes between cases; the amount field keeps no rule. That is
    // why the amount's range text shows the integer field's own bounds, -32767 and 32767.
    ASSERT_EQ(0, name->SetValidation(c.kind, c.rule, c.message)) << c.code;
    const size_t before = Answers().Log().size();
    // OK is queued only when a box is expected, so a code that shows nothing leaves no unused
    // answer behind.
    if (c.shown) Answers().MessageBox(win::IDOK);
    // The message box comes up during this call, so no Settle is needed before the log grows. Code
    // 0 shows nothing. A condition or picture rule's own message replaces the default text that
    // quotes the rule.
    c.ctl->ShowValidationError(c.code);
    if (!c.shown) {
      EXPECT_EQ(Answers().Log().size(), before) << c.code;
      continue;
    }
    ASSERT_EQ(Answers().Log().size(), before + 1) << c.code;
    EXPECT_EQ(Answers().Log().back(), std::string("Eingabefehler: ") + c.shown) << c.code;
  }
  // Code -99 has no text of its own. It goes to the host's ShowEngineError with a caption instead
  // of a message box.
  forName->ShowValidationError(-99);
  EXPECT_EQ(host_->exprErrors, std::vector<std::string>{"Fehlerhafte G\xFCltigkeitsbedingung"});
}

TEST_F(MaskCtl, CanEditJoinsTheElementsRuleWithThePermissionBits) {
  Open({{"Anna", "5"}});
  // The host window is never created here, because CanEdit needs only the mode and the host's
  // permissions.
  auto* edit = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtText, TRect{10, 10, 200, 40}, "NAME")));
  struct Case {
    uint16_t permissions;
    int32_t mode;
    bool editable;
  } cases[] = {{0xFFFF, kModeBrowse, false}, {0xFFFF, kModeEdit, true},  {kPermitAppend, kModeEdit, false},
               {0xFFFF, kModeAppend, true},  {kPermitEdit, kModeAppend, false}, {kPermitAppend, kModeAppend, true}};
  // Traced through the cases: browse mode always refuses. Edit mode needs kPermitEdit, so
  // kPermitAppend alone refuses it. Append mode needs kPermitAppend, so kPermitEdit alone refuses
  // it.
  for (const auto& c : cases) {
    host_->permissions = c.permissions;
    EXPECT_EQ(edit->CanEdit(c.mode), c.editable) << c.permissions << " " << c.mode;
  }
}

TEST_F(MaskCtl, ALabelRedrawsOnlyOnChangeAndAHiddenControlLoadsWhenShown) {
  // MENGE runs 5, 5, 7, so the label "$MENGE * 2" gives 10, 10, 14. Record 2 keeps the text of
  // record 1 and must cause no redraw.
  Open({{"Anna", "5"}, {"Bert", "5"}, {"Cora", "7"}});
  auto* label = Make<TMaskLabel>(Add(new TExpressionElement(nullptr, 0, TRect{10, 10, 200, 40}, "$MENGE * 2")));
  auto* edit = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtText, TRect{10, 50, 200, 80}, "NAME")));
  ASSERT_TRUE(host_->Create());
  // The label has no window of its own, so its redraw can only show up as a dirty area of the
  // host.
  EXPECT_FALSE(label->GetHandle());
  // With deferral, a hidden edit's Refresh sets only the pending flag and keeps the text of an
  // earlier record.
  edit->SetOptions(TMaskCtl::kOptionDeferHidden);
  edit->Show(false, true);
  struct Case {
    int32_t record;
    bool redrawn;
  } cases[] = {{1, true}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    ASSERT_GE(source_->MoveTo(c.record), 0);
    Settle();
    // The host's update region is cleared first, so GetUpdateRect reports only what the two
    // Refresh calls invalidated.
    win::ValidateRect(host_->GetHandle(), nullptr);
    label->Refresh();
    edit->Refresh();
    win::RECT dirty{};
    EXPECT_EQ(win::GetUpdateRect(host_->GetHandle(), &dirty, false), c.redrawn) << c.record;
    EXPECT_TRUE(edit->GetState() & TMaskCtl::kStateRefreshPending) << c.record;
  }
  // Only the first two characters are compared: 7 × 2 gives 14.
  EXPECT_EQ(label->GetText().substr(0, 2), "14");
  EXPECT_EQ(edit->GetText(), "Anna");
  // Showing the edit loads the current record, Cora, and clears the pending flag.
  edit->Show(true, true);
  EXPECT_EQ(edit->GetText(), "Cora");
  EXPECT_FALSE(edit->GetState() & TMaskCtl::kStateRefreshPending);
}

// --- typing ---

TEST_F(MaskCtl, LettersEnterTodayAndNowOnlyInTheirFieldsAndCycleChoices) {
  Open({{"Anna", "5"}});
  auto* date = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtDate, TRect{10, 10, 200, 40}, "DATUM")));
  auto* time = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtTime, TRect{10, 50, 200, 80}, "ZEIT")));
  auto* name = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtText, TRect{10, 90, 200, 120}, "NAME")));
  auto* listField = Add(new TInputField(nullptr, 0, dtText, TRect{10, 130, 200, 160}, "NAME"));
  // The false flag makes the list list-only, which the letter stepping below needs.
  listField->SetList("Berlin;Bonn;Hamburg", ';', false);  // list only
  auto* list = Make<TMaskEdit>(listField);
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(0, source_->Edit());
  // Each edit is switched to input explicitly, since the controls are not told of the mode change.
  for (TMaskCtl* ctl : {static_cast<TMaskCtl*>(date), static_cast<TMaskCtl*>(time),
                        static_cast<TMaskCtl*>(name), static_cast<TMaskCtl*>(list)})
    ctl->UpdateReadOnly(kModeEdit);
  char today[32] = {}, now[32] = {};
  // The engine's current date and time are what "h" and "j" must enter.
  ZetGetDate(today, sizeof today);
  ZetGetTime(now, sizeof now);
  struct Case {
    TMaskEdit* edit;
    const char* typed;
    std::string shown;
  } cases[] = {{date, "h", today}, {time, "j", now}, {date, "j", "j"}, {time, "h", "h"}, {name, "h", "h"}};
  for (const auto& c : cases) {
    // Each edit starts empty before its letter. A letter that is not its field's shortcut is
    // entered literally: "j" in the date, "h" in the time and in the text.
    c.edit->SetText("");
    win::SetFocus(c.edit->GetHandle());
    Type(c.typed);
    EXPECT_EQ(c.edit->GetText(), c.shown) << c.typed;
    EXPECT_TRUE(c.edit->IsModified()) << c.typed;
  }
  // A list-only edit takes letters as choices: the next one with that letter.
  win::SetFocus(list->GetHandle());
  // Letters pick the next choice starting with them, wrapping around. From Berlin, "b" gives Bonn
  // and again Berlin; "h" gives Hamburg; "x" matches no choice and leaves Hamburg.
  list->SetText("Berlin");
  struct Step {
    const char* typed;
    const char* shown;
  } steps[] = {{"b", "Bonn"}, {"b", "Berlin"}, {"h", "Hamburg"}, {"x", "Hamburg"}};
  for (const auto& s : steps) {
    Type(s.typed);
    EXPECT_EQ(list->GetText(), s.shown) << s.typed;
  }
  // Ctrl+Down and Ctrl+Up step through the choices.
  Hold(win::VK_CONTROL, true);
  Key(win::VK_UP);
  EXPECT_EQ(list->GetText(), "Bonn");
  Key(win::VK_DOWN);
  EXPECT_EQ(list->GetText(), "Hamburg");
  Hold(win::VK_CONTROL, false);
}

// A control whose work is done by a rich edit it hosts, as the memo's.
class TRichEditHosting : public TMaskSubWnd {
 public:
  // The control is made with id 310, and its rich edit with id 17. GetChildWindow hands out the
  // rich edit, which is the hosted window the key test checks.
  TRichEditHosting(fw::TWindow* parent, TMaskElement* element)
      : TMaskSubWnd(parent, 310, nullptr, 10, 50, 200, 120, element),
        Edit(new kxrichedit::TKxRichEdit(this, 17, "", 0, 0, 10, 10)) {}
  fw::TWindow* GetChildWindow() override { return Edit; }
  kxrichedit::TKxRichEdit* Edit;
};

// A field that only shows its record refuses every key that would change
// its text with one beep and keeps the text, whether the edit is the
// control's own window or one it hosts; the copy key changes no text and
// is silent. (Paste, cut, delete and undo reach an edit as keys without a
// character of their own, so a refusal that only looked at typed
// characters let them pass in silence.)
TEST_F(MaskCtl, EveryKeyThatWouldChangeAFieldThatOnlyShowsItBeepsOnceAndChangesNothing) {
  fw::TApplication app("test");  // the controls' pre-translation of keys
  Open({{"Anna", "5"}});
  auto* name = Make<TMaskEdit>(Add(new TInputField(nullptr, 0, dtText, TRect{10, 10, 200, 40}, "NAME")));
  // This control is made directly rather than by the factory, and the host owns it as a child.
  auto* hosting =
      new TRichEditHosting(host_.get(), Add(new TInputField(nullptr, 0, dtText, TRect{10, 50, 200, 120}, "MENGE")));
  ASSERT_TRUE(host_->Create());
  Settle();
  // The rich edit gets its text directly; the key loop asserts "Anna" in both edits before any
  // key.
  win::SetWindowText(hosting->Edit->GetHandle(), "Anna");
  // Read-only as the memo makes it: the message and the style.
  hosting->Edit->SendMessage(win::EM_SETREADONLY, 1);
  const win::HWND rich = hosting->Edit->GetHandle();
  win::SetWindowLongPtr(rich, win::GWL_STYLE, win::GetWindowLongPtr(rich, win::GWL_STYLE) | win::ES_READONLY);
  constexpr win::UINT kInsert = 0x2D;
  // A key is given as its virtual key, an optional modifier, and the character that comes with the
  // key press (0 when it has none).
  struct Press {
    const char* name;
    win::UINT modifier, vk;
    uint8_t character;
  } const refused[] = {{"x", 0, 'X', 'x'},
                       {"Backspace", 0, win::VK_BACK, 8},
                       {"Delete", 0, win::VK_DELETE, 0},
                       {"Ctrl+V", win::VK_CONTROL, 'V', 0x16},
                       {"Shift+Ins", win::VK_SHIFT, kInsert, 0},
                       {"Ctrl+X", win::VK_CONTROL, 'X', 0x18},
                       {"Shift+Del", win::VK_SHIFT, win::VK_DELETE, 0},
                       {"Ctrl+Z", win::VK_CONTROL, 'Z', 0x1A}};
  // A press holds the modifier, sends key down with its character and then key up, and releases
  // the modifier. Settle lets the resulting messages run before the checks.
  auto press = [this](const Press& p) {
    if (p.modifier) win::InjectKey(p.modifier, true);
    win::InjectKey(p.vk, true, p.character);
    win::InjectKey(p.vk, false);
    if (p.modifier) win::InjectKey(p.modifier, false);
    Settle();
  };
  for (const win::HWND edit : {name->GetHandle(), hosting->Edit->GetHandle()}) {
    ASSERT_EQ(win::GetWindowText(edit), "Anna");
    win::SetFocus(edit);
    // Selecting characters 1 to 3 gives a selection, "nn", for the cut, delete and copy keys. The
    // clipboard holds "Clip", so a paste would have text to insert.
    win::SendMessage(edit, win::EM_SETSEL, 1, 3);
    ASSERT_TRUE(platform::ClipboardSetText("Clip"));
    for (const Press& p : refused) {
      // Each refused key must beep exactly once and leave "Anna" in the edit.
      const int beeps = Display().Beeps();
      press(p);
      EXPECT_EQ(Display().Beeps(), beeps + 1) << p.name << (edit == name->GetHandle() ? " own" : " hosted");
      EXPECT_EQ(win::GetWindowText(edit), "Anna") << p.name;
    }
    // The copy key is silent and puts the selection "nn" on the clipboard.
    const int beeps = Display().Beeps();
    press({"Ctrl+C", win::VK_CONTROL, 'C', 0x03});
    EXPECT_EQ(Display().Beeps(), beeps) << "the copy key";
    std::string copied;
    EXPECT_TRUE(platform::ClipboardGetText(copied));
    EXPECT_EQ(copied, "nn");
  }
  // Once the field takes input the same keys change it.
  ASSERT_EQ(0, source_->Edit());
  name->UpdateReadOnly(kModeEdit);
  win::SetFocus(name->GetHandle());
  win::SendMessage(name->GetHandle(), win::EM_SETSEL, 4, 4);
  const int beeps = Display().Beeps();
  press({"Ctrl+V", win::VK_CONTROL, 'V', 0x16});
  press({"Backspace", 0, win::VK_BACK, 8});
  EXPECT_EQ(name->GetText(), "Annan");
  EXPECT_EQ(Display().Beeps(), beeps);
}

// --- lookup ---

TEST_F(MaskCtl, ALookupConditionEscapesTheTypedText) {
  // Typed text goes after "$NAME =" in double quotes. Each embedded double quote splits it into a
  // concatenation in parentheses, for example K"1 becomes ("K"+'"'+"1"). Unquoted text such as 42
  // is appended as it stands.
  struct Case {
    const char* typed;
    bool quoted;
    const char* condition;
  } cases[] = {{"K1", true, "$NAME =\"K1\""},
               {"K\"1", true, "$NAME =(\"K\"+'\"'+\"1\")"},
               {"a^b", true, "$NAME =\"a^b\""},
               {"\" OR $NR > \"0", true, "$NAME =(\"\"+'\"'+\" OR $NR > \"+'\"'+\"0\")"},
               {"42", false, "$NAME =42"}};
  // The fourth case shows that a typed " OR $NR > " stays inside string pieces and never becomes
  // part of the condition.
  for (const auto& c : cases) EXPECT_EQ(LookupCondition("NAME", c.typed, c.quoted), c.condition) << c.typed;
}

TEST_F(MaskCtl, ACheckedLookupFindsQuotedKeysAndAsksForUnknownOnes) {
  // The first row's key contains a double quote, so finding it depends on the escaping checked
  // above.
  Open({{"K\"1", "1"}, {"Bert", "2"}});
  auto* field = Add(new TInputField(nullptr, 0, dtText, TRect{10, 10, 200, 40}, "NAME"));
  // The lookup runs over the same relation, by NAME.
  field->SetLookupList(path_.c_str(), "NAME", "", false);  // kind 4: lookup with a check
  ASSERT_EQ(field->GetListKind(), 4);
  auto* edit = Make<TMaskEdit>(field);
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(0, source_->Edit());
  struct Case {
    const char* typed;
    int answer;
    bool stored;
    size_t asked;
  } cases[] = {{"K\"1", 0, true, 0}, {"\" OR $NR > \"0", 0, false, 1}, {"Nie", 0, false, 2}, {"Neu", 1, true, 3}};
  for (const auto& c : cases) {
    host_->linkAnswer = c.answer;
    edit->SetText(c.typed);
    edit->SendMessage(win::EM_SETMODIFY, 1);
    // Transfer to the field returns whether the typed key was stored.
    EXPECT_EQ(edit->Transfer(kToField), c.stored) << c.typed;
    EXPECT_EQ(host_->links.size(), c.asked) << c.typed;
    if (c.stored) {
      EXPECT_EQ(Stored("NAME"), c.typed);
    }
  }
  ASSERT_EQ(host_->links.size(), 3u);
  // The second request is kind 8, and its prompt contains the typed text.
  EXPECT_EQ(host_->links[1], "8 Eintrag f\xFCr 'Nie' selektieren oder neu eingeben und \xFC" "bernehmen.");
}

// --- drop list ---

TEST_F(MaskCtl, TheDropListIsAtMostEightLinesAndOpensAboveNearTheScreenBottom) {
  Open({{"Anna", "5"}});
  std::string choices;
  // The twenty choices are Wahl0 to Wahl19, more than the eight lines the list may show.
  for (int i = 0; i < 20; ++i) choices += (i ? ";" : "") + std::string("Wahl") + std::to_string(i);
  struct Case {
    int top;
    bool above;
  } cases[] = {{10, false}, {700, true}};
  // The high word of the dialog base units is the line height that the list's limit is measured
  // in.
  const int baseHeight = int(uint32_t(win::GetDialogBaseUnits()) >> 16);
  for (const auto& c : cases) {
    // A fresh host, 768 high, per case lets the field sit at top 10 or near the bottom at 700.
    host_.reset();
    host_ = std::make_unique<TestHost>(source_.get());
    host_->Attr.H = 768;
    auto* field = Add(new TInputField(nullptr, 0, dtText, TRect{10, c.top, 200, c.top + 30}, "NAME"));
    field->SetList(choices.c_str(), ';', true);
    auto* edit = Make<TMaskEdit>(field);
    ASSERT_TRUE(host_->Create());
    ASSERT_EQ(0, source_->Edit());
    win::SetFocus(edit->GetHandle());
    Key(win::VK_F4);
    ASSERT_TRUE(edit->IsDropListOpen()) << c.top;
    win::RECT list{}, own{};
    win::GetWindowRect(edit->GetDropList()->GetHandle(), &list);
    win::GetWindowRect(edit->GetHandle(), &own);
    // The list may be at most eight lines plus 12 pixels high, even with twenty choices.
    EXPECT_LE(list.bottom - list.top, 8 * baseHeight + 12) << c.top;
    // Opening above means the list ends at or above the edit's top; opening below means it starts
    // no higher than the edit's top.
    EXPECT_EQ(c.above, list.bottom <= own.top) << c.top;
    EXPECT_EQ(c.above, list.top < own.top) << c.top;
    // Choosing an entry takes it and closes the list.
    edit->SendMessage(WM_DROPLISTSELECT, 3);
    EXPECT_FALSE(edit->IsDropListOpen());
    EXPECT_EQ(edit->GetText(), "Wahl3");
    // Cancel leaves edit mode so that the next case's Edit can succeed.
    source_->Cancel();
  }
}

// Opened by the keyboard or by the button, the list shows the value the
// edit holds, and Down and Up step from that value; a value that is no
// choice leaves the list without a selection and Down takes the first.
TEST_F(MaskCtl, TheDropListOpensOnTheCurrentValueAndStepsFromIt) {
  struct Case {
    const char* value;
    bool byAlt;  // Alt+Down, else F4
    win::UINT step;
    int selected;  // -1: none
    const char* after;
  } const cases[] = {{"Verein", true, win::VK_DOWN, 2, "Beh\xF6rde"},
                     {"Verein", false, win::VK_UP, 2, "Firma"},
                     {"Firma", true, win::VK_DOWN, 1, "Verein"},
                     {"Anna", false, win::VK_DOWN, -1, "Privat"}};
  // In the list order Privat, Firma, Verein and then the fourth choice, Verein has index 2 and
  // Firma index 1.
  Open({{"Anna", "5"}});
  auto* field = Add(new TInputField(nullptr, 0, dtText, TRect{10, 10, 200, 40}, "NAME"));
  field->SetList("Privat;Firma;Verein;Beh\xF6rde", ';', true);
  auto* edit = Make<TMaskEdit>(field);
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(0, source_->Edit());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is set while the list is closed, so opening must find it. "Anna" is no choice, so
    // nothing is selected and Down takes the first choice, Privat.
    edit->SetText(c.value);
    win::SetFocus(edit->GetHandle());
    if (c.byAlt) {
      Hold(win::VK_MENU, true);
      Key(win::VK_DOWN);
      Hold(win::VK_MENU, false);
    } else {
      Key(win::VK_F4);
    }
    ASSERT_TRUE(edit->IsDropListOpen());
    EXPECT_EQ(edit->GetDropList()->GetSelIndex(), c.selected);
    Key(c.step);
    EXPECT_EQ(edit->GetText(), c.after);
    // Escape closes the list; the case's value stays changed by the step.
    Key(win::VK_ESCAPE);
    EXPECT_FALSE(edit->IsDropListOpen());
  }
  source_->Cancel();
}

// --- buttons ---

TEST_F(MaskCtl, AButtonClicksOnPressAndReleaseInsideOrBySpace) {
  Open({{"Anna", "5"}});
  // The button has id 77 and no element. Its clicks reach the host as WM_COMMAND and are recorded
  // in clicks.
  auto* button = new TMaskButton(host_.get(), 77, 10, 10, 80, 30, nullptr);
  ASSERT_TRUE(host_->Create());
  // Press, leave, release outside: nothing.
  Click(button->GetHandle(), 5, 5);
  EXPECT_EQ(host_->clicks, std::vector<int>{77});
  host_->clicks.clear();
  win::POINT inside{5, 5}, outside{200, 200};
  win::ClientToScreen(button->GetHandle(), &inside);
  win::ClientToScreen(button->GetHandle(), &outside);
  // Pressing inside shows the button pressed. Moving outside with the button still down clears
  // that look, and releasing outside sends no command.
  win::InjectMouse(inside, win::MouseButton::kLeft, true);
  Settle();
  EXPECT_TRUE(button->IsPressed());
  win::InjectMouse(outside, win::MouseButton::kNone, false);
  Settle();
  EXPECT_FALSE(button->IsPressed());
  win::InjectMouse(outside, win::MouseButton::kLeft, false);
  Settle();
  EXPECT_TRUE(host_->clicks.empty());
  // Space down and up on the button.
  win::SetFocus(button->GetHandle());
  // Space alone, pressed and released, clicks once more with id 77.
  Key(win::VK_SPACE);
  Settle();
  EXPECT_EQ(host_->clicks, std::vector<int>{77});
}

TEST_F(MaskCtl, ADoubleClickOnTheDropButtonIsIgnored) {
  Open({{"Anna", "5"}});
  auto* field = Add(new TInputField(nullptr, 0, dtText, TRect{10, 10, 200, 40}, "NAME"));
  field->SetList("a;b;c", ';', true);
  auto* edit = Make<TMaskEdit>(field);
  // The combo button has id 99 and the caption "?". It is attached to the edit, and the edit's
  // bounds are set again afterwards.
  auto* button = new TComboButton(host_.get(), 99, field, "?");
  edit->SetComboButton(button);
  edit->SetBounds({10, 10, 200, 40});
  // Host presses are forwarded to the edit, so a single click both counts and opens the list.
  host_->dropTarget = edit;
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(0, source_->Edit());
  // The controls hear of edit mode, and the button keeps its caption "?".
  host_->ModeChanged();
  EXPECT_EQ(win::GetWindowText(button->GetHandle()), "?");
  Click(button->GetHandle(), 5, 5);
  Settle();
  EXPECT_EQ(host_->dropPresses, 1);
  EXPECT_TRUE(edit->IsDropListOpen());
  // A double click sent straight to the button neither counts as a press nor closes the open list.
  button->SendMessage(win::WM_LBUTTONDBLCLK, 0, win::MAKELPARAM(5, 5));
  Settle();
  EXPECT_EQ(host_->dropPresses, 1);
  EXPECT_TRUE(edit->IsDropListOpen());
}

// --- check box and radio group ---

TEST_F(MaskCtl, ACheckBoxShowsNAndEmptyUncheckedAndWritesOnlyWhenToggled) {
  // AKTIV runs "Nein", "Ja" and unset across the three records.
  Open({{"Anna", "5", "Nein"}, {"Bert", "6", "Ja"}, {"Cora", "7"}});
  auto* box = Make<TMaskCheckBox>(Add(new TYesNoField(nullptr, 3, TRect{10, 10, 200, 40}, "AKTIV")));
  ASSERT_TRUE(host_->Create());
  struct Case {
    int32_t record;
    int shown;
  } cases[] = {{1, win::BST_UNCHECKED}, {2, win::BST_CHECKED}, {3, win::BST_UNCHECKED}};
  for (const auto& c : cases) {
    ASSERT_GE(source_->MoveTo(c.record), 0);
    box->Refresh();
    EXPECT_EQ(box->SendMessage(win::BM_GETCHECK), c.shown) << c.record;
    // Focused and left: nothing written.
    const std::string before = Stored("AKTIV");
    ASSERT_EQ(0, source_->Edit());
    box->UpdateReadOnly(kModeEdit);
    win::SetFocus(box->GetHandle());
    EXPECT_FALSE(box->IsModified());
    EXPECT_TRUE(box->Commit(true));
    EXPECT_EQ(Stored("AKTIV"), before) << c.record;
    // Each case leaves edit mode before moving on.
    source_->Cancel();
  }
  // A click toggles and the commit writes "Ja".
  ASSERT_EQ(0, source_->Edit());
  box->UpdateReadOnly(kModeEdit);
  // The source is still on Cora, so the click turns unchecked into checked and the commit stores
  // "Ja".
  Click(box->GetHandle(), 5, 5);
  EXPECT_TRUE(box->IsModified());
  EXPECT_TRUE(box->Commit(true));
  EXPECT_EQ(Stored("AKTIV"), "Ja");
  // Not editable: a click beeps and changes nothing.
  box->UpdateReadOnly(kModeBrowse);
  const int beeps = Display().Beeps();
  Click(box->GetHandle(), 5, 5);
  EXPECT_EQ(box->SendMessage(win::BM_GETCHECK), win::BST_CHECKED);
  EXPECT_EQ(Display().Beeps(), beeps + 1);
}

TEST_F(MaskCtl, FiveChoicesInTwoColumnsMakeThreeRowsAndARefusedChoiceStaysPending) {
  Open({{"Anna", "5"}});
  ZetFieldSpec colour{};
  ASSERT_EQ(0, source_->GetFieldSpec(source_->GetFieldNo("FARBE"), &colour));
  // The group is 216 by 96. SetLineCount(2) lays the five choices out two to a row.
  auto* field = Add(new TSelectionField(nullptr, 4, TRect{0, 0, 216, 96}, colour));
  field->SetLineCount(2);
  // MENGE is 5, so this rule refuses any choice until it is removed below.
  ASSERT_EQ(0, field->SetValidation(kValidCondition, "$MENGE > 10", "Menge zu klein"));
  auto* group = Make<TMaskRadioGroup>(field);
  // There are six ids: the group's own 300, and 301 to 305 for its five buttons, as checked below.
  EXPECT_EQ(group->GetIdCount(), 6);
  group->Attr.Id = 300;
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(group->Buttons().size(), 5u);
  // Inner rectangle: 8 in from the sides, 4 from top and bottom: 200 x 88,
  // cells of 100 x 29.
  struct Place {
    int left, top, right;
  } places[] = {{8, 4, 108}, {108, 4, 208}, {8, 33, 108}, {108, 33, 208}, {8, 62, 208}};
  // The inner 200 × 88 splits into columns of 100 and rows of 88 / 3 = 29, so the row tops are 4,
  // 33 and 62. The fifth button is alone in the last row and spans 8 to 208.
  for (size_t i = 0; i < 5; ++i) {
    const TMaskRadioButton* b = group->Buttons()[i];
    EXPECT_EQ(b->Attr.X, places[i].left) << i;
    EXPECT_EQ(b->Attr.Y, places[i].top) << i;
    EXPECT_EQ(b->Attr.X + b->Attr.W, places[i].right) << i;
    EXPECT_EQ(b->Attr.H, 29) << i;
    EXPECT_EQ(win::GetDlgCtrlID(b->GetHandle()), 301 + int(i)) << i;
  }
  ASSERT_EQ(0, source_->Edit());
  group->UpdateReadOnly(kModeEdit);
  // FARBE is unset, so no button is checked and a commit writes nothing and succeeds.
  group->Transfer(kToControl);
  EXPECT_EQ(group->CheckedIndex(), -1);
  EXPECT_TRUE(group->Commit(true));  // nothing chosen: nothing written
  // Clicking the third button checks index 2. The rule then fails and leaves -3 pending, and its
  // own message "Menge zu klein" is shown.
  Click(group->Buttons()[2]->GetHandle(), 3, 3);
  EXPECT_EQ(group->CheckedIndex(), 2);
  Answers().MessageBox(win::IDOK);
  EXPECT_FALSE(group->Commit(true));
  EXPECT_EQ(group->GetPendingResult(), -3);
  Settle();
  ASSERT_FALSE(Answers().Log().empty());
  EXPECT_EQ(Answers().Log().back(), "Eingabefehler: Menge zu klein");
  // Up and Down move the choice; at the ends they navigate.
  win::SetFocus(group->Buttons()[2]->GetHandle());
  // Up from index 2 moves the check to index 1.
  Key(win::VK_UP);
  EXPECT_EQ(group->CheckedIndex(), 1);
  win::SetFocus(group->Buttons()[0]->GetHandle());
  // The check is moved to the first button by hand, so Up at that end posts kStepUp instead of
  // moving the check.
  group->Buttons()[1]->SendMessage(win::BM_SETCHECK, 0);
  group->Buttons()[0]->SendMessage(win::BM_SETCHECK, 1);
  host_->steps.clear();
  Key(win::VK_UP);
  Settle();
  EXPECT_EQ(host_->steps, std::vector<int>{kStepUp});
  // Without the rule, the commit stores the checked index 0 as "rot", the first of FARBE's
  // choices.
  ASSERT_EQ(0, field->SetValidation(kValidNone, "", ""));
  EXPECT_TRUE(group->Commit(true));
  EXPECT_EQ(Stored("FARBE"), "rot");
}

// --- looks ---

TEST_F(MaskCtl, ButtonsCheckBoxRadioGroupAndDropListLook) {
  Open({{"Anna", "5", "Ja"}});
  auto* raised = Add(new TLabelElement(nullptr, 0, TRect{10, 10, 110, 40}, "Knopf"));
  auto* flat = Add(new TLabelElement(nullptr, 0, TRect{120, 10, 220, 40}, "Flach"));
  // The flat style and yellow colour give the third button its own golden; the other two share the
  // raised element.
  flat->SetStyleFlags(TMaskButton::kFlatStyle);
  flat->SetColor(win::RGB(255, 255, 0));
  auto* up = new TMaskButton(host_.get(), 1, 10, 10, 100, 30, raised);
  auto* pressed = new TMaskButton(host_.get(), 2, 10, 50, 100, 30, raised);
  auto* plain = new TMaskButton(host_.get(), 3, 120, 10, 100, 30, flat);
  auto* box = Make<TMaskCheckBox>(Add(new TYesNoField(nullptr, 3, TRect{10, 90, 200, 115}, "AKTIV")));
  ZetFieldSpec colour{};
  ASSERT_EQ(0, source_->GetFieldSpec(source_->GetFieldNo("FARBE"), &colour));
  auto* choice = Add(new TSelectionField(nullptr, 4, TRect{10, 120, 226, 216}, colour));
  choice->SetLineCount(2);
  auto* group = Make<TMaskRadioGroup>(choice);
  auto* listed = Add(new TInputField(nullptr, 0, dtText, TRect{240, 60, 380, 85}, "NAME"));
  listed->SetList("Berlin;Bonn;Hamburg", ';', true);
  auto* edit = Make<TMaskEdit>(listed);
  ASSERT_TRUE(host_->Create());
  // BM_SETSTATE holds the pressed look without a click.
  pressed->SendMessage(win::BM_SETSTATE, 1);
  box->Refresh();
  group->Buttons()[1]->SendMessage(win::BM_SETCHECK, 1);
  ASSERT_EQ(0, source_->Edit());
  // The controls take their edit-mode look before the form golden is taken.
  host_->ModeChanged();
  win::SetFocus(edit->GetHandle());
  // F4 opens the drop list so that it can have its own golden.
  Key(win::VK_F4);
  ASSERT_TRUE(edit->IsDropListOpen());
  Settle();
  struct Shot {
    win::HWND hwnd;
    const char* golden;
  } shots[] = {{up->GetHandle(), "maskctl_button"},       {pressed->GetHandle(), "maskctl_button_pressed"},
               {plain->GetHandle(), "maskctl_button_flat"}, {box->GetHandle(), "maskctl_checkbox"},
               {host_->GetHandle(), "maskctl_form"},        {edit->GetDropList()->GetHandle(), "maskctl_droplist"}};
  // Each window is compared with its golden image under ZET_FORMS_TESTS_DIR; a failure is reported
  // with the golden's name.
  for (const auto& s : shots) EXPECT_TRUE(MatchesWindowGolden(s.hwnd, ZET_FORMS_TESTS_DIR, s.golden)) << s.golden;
}

// Press, release and focus repaint the button without an erase; each state
// must look as if painted afresh, the caption drawn once at its place (the
// pressed one shifted) and no focus rectangle left of an earlier state.
TEST_F(MaskCtl, AButtonRepaintedAfterPressAndReleaseShowsItsCaptionOnce) {
  Open({{"Anna", "5", "Ja"}});
  auto* raised = Add(new TLabelElement(nullptr, 0, TRect{10, 10, 110, 40}, "Knopf"));
  auto* button = new TMaskButton(host_.get(), 1, 10, 10, 100, 30, raised);
  auto* other = new TMaskButton(host_.get(), 2, 10, 50, 100, 30, raised);
  ASSERT_TRUE(host_->Create());
  Settle();
  const win::HWND hwnd = button->GetHandle();
  const struct {
    int state;
    const char* golden;
  } states[] = {{1, "maskctl_button_pressed"}, {0, "maskctl_button"}, {1, "maskctl_button_pressed"}};
  for (const auto& s : states) {
    button->SendMessage(win::BM_SETSTATE, win::WPARAM(s.state));
    Settle();
    EXPECT_TRUE(MatchesWindowGolden(hwnd, ZET_FORMS_TESTS_DIR, s.golden)) << s.state;
  }
  // The button is released before the mouse click so that the click starts from the plain state.
  button->SendMessage(win::BM_SETSTATE, 0);
  // A mouse click, each half painted: the released button keeps its focus.
  win::POINT p{50, 15};
  win::ClientToScreen(hwnd, &p);
  // Moving to the point first means the press arrives where the cursor already is.
  win::InjectMouse(p, win::MouseButton::kNone, false);
  win::InjectMouse(p, win::MouseButton::kLeft, true);
  Settle();
  ASSERT_TRUE(button->IsPressed());
  win::InjectMouse(p, win::MouseButton::kLeft, false);
  Settle();
  ASSERT_FALSE(button->IsPressed());
  // After a real click the button keeps the focus, so its golden differs from the plain one.
  EXPECT_TRUE(MatchesWindowGolden(hwnd, ZET_FORMS_TESTS_DIR, "maskctl_button_clicked"));
  // Losing the focus takes the focus rectangle away again.
  win::SetFocus(other->GetHandle());
  Settle();
  EXPECT_TRUE(MatchesWindowGolden(hwnd, ZET_FORMS_TESTS_DIR, "maskctl_button"));
}

}  // namespace
