// The link, relation, memo and macro controls of a form over real tables:
// ORTE (places) and KUNDEN, whose customers have a place (a link field), a
// set of places they know (a relation field) and a note (a memo field).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/display/headless/headless.h"
#include "platform/framework/mdi.h"
#include "platform/gdi/raster.h"
#include "platform/testing/ui.h"
#include "platform/win/accel.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskctlhost.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/maskctlmacro.h"
#include "runtime/forms/maskctlmemo.h"
#include "runtime/forms/maskctlrel.h"
#include "runtime/forms/tests/forms_test_util.h"
#include "runtime/forms/toolfilt.h"
#include "runtime/forms/tests/mask_host_util.h"

namespace {

using namespace forms;
using kxobject::TRect;

struct FieldRow {
  const char* name;
  uint16_t type, parameter;
  const char* second;
};
// ORTE: NR automatic (identifier NAME), NAME text 20.
const FieldRow kPlaces[] = {{"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}};
// KUNDEN: NR automatic, NAME text 20, ORT a link to ORTE, KENNT a relation
// to ORTE, NOTIZ memo.
const FieldRow kCustomers[] = {
    {"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}, {"ORT", 10, 0, "ORTE"}, {"KENNT", 12, 0, "ORTE"}, {"NOTIZ", 7, 0, ""}};
const FieldRow* g_rows = nullptr;
// The engine names a link field after its target.
constexpr const char* kLink = "ORT: (ORTE)";

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  const FieldRow& row = g_rows[field - 1];
  std::strcpy(def->name, row.name);
  std::strcpy(def->second, row.second);
  def->type = row.type;
  def->parameter = row.parameter;
}

// The MDI client of the program: it makes the windows that window buttons
// hand it.
class TestClient : public fw::TMDIClient {
 public:
  using fw::TMDIClient::TMDIClient;
  fw::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg != WM_MDICREATECHILD) return fw::TMDIClient::WindowProc(msg, wParam, lParam);
    auto* child = dynamic_cast<fw::TMDIChild*>(reinterpret_cast<fw::TWindow*>(lParam));
    return child && CreateChild(child) ? 1 : 0;
  }
};

// A source whose stored memos, while unreadable is set, cannot be read (as
// the engine refuses a memo whose record another program wrote meanwhile).
class TMemoSource : public dataviews::TZetDataSource {
 public:
  using TZetDataSource::TZetDataSource;
  std::unique_ptr<reports::TFormattedText> GetMemoText(const char* name) override {
    return unreadable ? nullptr : TZetDataSource::GetMemoText(name);
  }
  bool unreadable = false;
};

class FormCtls : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const std::filesystem::path dir(TempDir());
    g_rows = kPlaces;
    ASSERT_EQ(ZetRltnCreate((dir / "ORTE.DAT").string().c_str(), "", 0, 2, 2, Fields, 0, 0), 0);
    places_ = ZetRltnOpen((dir / "ORTE.DAT").string().c_str(), "", 0, 15);
    ASSERT_GT(places_, 0);
    g_rows = kCustomers;
    ASSERT_EQ(ZetRltnCreate((dir / "KUNDEN.DAT").string().c_str(), "", 0, 2, 5, Fields, 0, 0), 0);
    customers_ = ZetRltnOpen((dir / "KUNDEN.DAT").string().c_str(), "", 0, 15);
    ASSERT_GT(customers_, 0);
    Append(places_, {"Bonn", "K\xF6ln", "Ulm"});
    Append(customers_, {"Anna", "Bert"});
    source_ = std::make_unique<TMemoSource>(customers_);
    ASSERT_GE(source_->MoveTo(1), 0);
    form_ = std::make_unique<formstest::TTestMask>(1, nullptr);
    form_->SetDataSource(source_.get());
    host_ = std::make_unique<formstest::TFormHost>(source_.get());
  }
  void TearDown() override {
    host_.reset();
    form_.reset();
    source_.reset();
    ZetRltnCloseAll();
    UiTest::TearDown();
  }
  static void Append(int32_t relation, std::vector<const char*> names) {
    const int32_t c = ZetTableCreate(relation);
    for (const char* name : names) {
      ASSERT_EQ(ZetTableAppend(c), 0);
      ASSERT_EQ(ZetTableSetStr(c, "NAME", name), 0);
      ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    }
    ZetTableDelete(c);
  }
  // A main window whose MDI client the host names, for the memo editors.
  std::unique_ptr<fw::TWindow> MdiFrame() {
    auto frame = std::make_unique<fw::TWindow>(nullptr, "Programm");
    frame->Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
    frame->Attr.X = 0, frame->Attr.Y = 0, frame->Attr.W = 600, frame->Attr.H = 400;
    auto* client = new TestClient(frame.get());
    if (frame->Create()) host_->mdiClient = client->GetHandle();
    return frame;
  }
  template <class F>
  F* Add(F* field) {
    form_->AddElement(0, -1, field);
    return field;
  }
  // The factory's control for the element on the element's bounds, with
  // the host window created.
  template <class C>
  C* Make(TMaskElement* element) {
    auto* ctl = dynamic_cast<C*>(RootCtlFactory().CreateCtl(host_.get(), element));
    EXPECT_NE(ctl, nullptr);
    if (!ctl) return nullptr;
    TRect r;
    element->GetBounds(r);
    ctl->SetBounds(r);
    if (!host_->GetHandle()) {
      EXPECT_TRUE(host_->Create());
    } else
      ctl->Create();
    Settle();
    return ctl;
  }
  ZetFieldSpec FieldDesc(const char* field) {
    ZetFieldSpec desc{};
    EXPECT_EQ(0, source_->GetFieldSpec(source_->GetFieldNo(field), &desc));
    return desc;
  }
  // The relation entries of a customer: its places' numbers.
  void Relate(int32_t customer, std::vector<int32_t> places) {
    const int32_t entries = ZetTableCreate(ZetGetRltnHdl("KENNT"));
    for (int32_t place : places) ASSERT_EQ(ZetTableChangeRelEntry(entries, customer, 0, place), 0);
    ZetTableDelete(entries);
  }
  std::vector<std::string> Lines(const TRelationEdit& edit) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < edit.GetCount(); ++i) {
      std::string text;
      edit.GetLineText(i, text);
      texts.push_back(text + (edit.IsUnresolved(i) ? "?" : ""));
    }
    return texts;
  }
  std::string StoredMemo() {
    auto text = source_->GetMemoText("NOTIZ");
    kxobject::TMemStream stream(256, 256);
    text->SaveToStream(stream, false);
    std::string bytes(size_t(stream.GetSize()), '\0');
    stream.Seek(0);
    stream.ReadHuge(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  int32_t places_ = 0, customers_ = 0;
  std::unique_ptr<TMemoSource> source_;
  std::unique_ptr<formstest::TTestMask> form_;
  std::unique_ptr<formstest::TFormHost> host_;
};

// --- link edit ---

TEST_F(FormCtls, ALinkEditStoresTheNumberOfTheRecordItsKeyNames) {
  struct Case {
    const char* typed;  // null: unchanged
    int answer;         // the frame's answer; with a choice it picks Ulm
    bool written;
    int32_t stored;
    std::vector<uint16_t> asked;
  } const cases[] = {
      {nullptr, 0, true, 1, {}},                      // unchanged: nothing written, nothing asked
      {"K\xF6ln", 0, true, 2, {}},                    // a known key
      {"", 0, true, 0, {}},                           // cleared: id 0, the engine is not asked
      {"Rom", 0, false, 1, {forms::kEntryLink}},  // unknown and refused: nothing written
      {"Rom", 1, true, 3, {forms::kEntryLink}},   // unknown, then chosen in the frame
  };
  auto* field = Add(new TLinkField(nullptr, 0, TRect{10, 10, 200, 30}, FieldDesc(kLink)));
  for (const Case& c : cases) {
    ASSERT_EQ(source_->Edit(), 0);
    ASSERT_EQ(field->SetValueText("1"), 0);
    ASSERT_EQ(source_->Post(), 0);
    auto* edit = Make<TLinkEdit>(field);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->GetText(), "Bonn");
    host_->links.clear();
    host_->onLink = [&](TAdlEntry& entry) -> win::LRESULT {
      if (c.answer > 0) static_cast<TLinkEntry&>(entry).SetLinkText(3, "Ulm");
      return c.answer;
    };
    ASSERT_EQ(source_->Edit(), 0);
    host_->ModeChanged();
    if (c.typed) {
      edit->SetText(c.typed);
      edit->SendMessage(win::EM_SETMODIFY, 1);
    }
    EXPECT_EQ(edit->Transfer(kToField), c.written) << (c.typed ? c.typed : "unchanged");
    EXPECT_EQ(host_->links, c.asked);
    if (c.written) {
      EXPECT_EQ(source_->Post(), 0);
    } else
      source_->Cancel();
    EXPECT_EQ(field->GetLinkedRecordNumber(), c.stored) << (c.typed ? c.typed : "unchanged");
    edit->Destroy();
  }
  EXPECT_EQ(host_->prompts.back(),
            "Eintrag f\xFCr 'Rom' selektieren oder neu eingeben und \xFC"
            "bernehmen.");
}

// A number typed into a plain box on the link field stores the link as it
// is; one that names no place is refused and the box says which record is
// missing, not merely that the entry is not valid.
TEST_F(FormCtls, ANumberTypedForALinkToNoRecordIsRefusedNamingTheMissingRecord) {
  // The links bound to the open tables, as the program binds them on load.
  const uint8_t noDefinitions[] = {0};
  ASSERT_EQ(ZetBuildRelations(noDefinitions), 0);
  auto* field = Add(new TInputField(nullptr, 0, dtInteger, TRect{10, 10, 200, 30}, kLink));
  auto* edit = Make<TMaskEdit>(field);
  ASSERT_TRUE(edit);
  struct Case {
    const char* typed;
    bool stored;
    const char* shown;  // the box, null for none
  } const cases[] = {
      {"3", true, nullptr},
      {"999", false, "Eingabefehler: Kein angekoppelter Datensatz: ORT 999"},
      {"0", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(source_->Edit(), 0);
    host_->ModeChanged();
    edit->SetText(c.typed);
    edit->SendMessage(win::EM_SETMODIFY, 1);
    EXPECT_EQ(edit->Transfer(kToField), c.stored);
    if (c.stored) {
      EXPECT_EQ(source_->Post(), 0);
      continue;
    }
    source_->Cancel();
    EXPECT_EQ(edit->GetPendingResult(), dataviews::kEngineRefusedValue);
    const size_t before = Answers().Log().size();
    Answers().MessageBox(win::IDOK);
    edit->ShowValidationError(edit->GetPendingResult());
    ASSERT_EQ(Answers().Log().size(), before + 1);
    EXPECT_EQ(Answers().Log().back(), c.shown);
  }
}

TEST_F(FormCtls, F4AndTheLinkCommandOpenTheLinkedTableUnlessReadOnly) {
  auto* field = Add(new TLinkField(nullptr, 0, TRect{10, 10, 200, 30}, FieldDesc(kLink)));
  auto* edit = Make<TLinkEdit>(field);
  ASSERT_EQ(source_->Edit(), 0);
  host_->ModeChanged();
  host_->onLink = [](TAdlEntry& entry) -> win::LRESULT {
    static_cast<TLinkEntry&>(entry).SetLinkText(2, "K\xF6ln");
    return 1;
  };
  edit->SetFocus();
  Key(win::VK_F4);
  edit->SendMessage(win::WM_COMMAND, kCmOpenLink);
  edit->SendMessage(WM_DROPBUTTON, 1, 0);
  EXPECT_EQ(host_->links,
            (std::vector<uint16_t>{forms::kEntryChoose, forms::kEntryChoose, forms::kEntryChoose}));
  EXPECT_EQ(win::GetFocus(), edit->GetHandle());
  EXPECT_EQ(host_->prompts[0],
            "Datensatz f\xFCr 'KUNDEN.ORT: (ORTE)' selektieren oder neu eingeben und \xFC"
            "bernehmen.");
  EXPECT_EQ(edit->GetLinkId(), 2);
  EXPECT_TRUE(edit->Transfer(kToField));
  ASSERT_EQ(source_->Post(), 0);
  EXPECT_EQ(field->GetLinkedRecordNumber(), 2);

  // Browsing: F4 asks nothing, and a read-only edit takes no choice.
  host_->links.clear();
  Key(win::VK_F4);
  EXPECT_TRUE(host_->links.empty());
  host_->permissions = 0;
  edit->UpdateReadOnly(kModeEdit);
  edit->SetLink(3, "Ulm");
  EXPECT_EQ(edit->GetLinkState(), 0);
  EXPECT_EQ(edit->GetText(), "K\xF6ln");
}

// --- relation edit ---

TEST_F(FormCtls, RelationLinesAreChangedResolvedAndWrittenAsEntries) {
  Relate(1, {1, 3});
  auto* field = Add(new TRelationField(nullptr, 0, TRect{10, 40, 200, 120}, FieldDesc("KENNT")));
  auto* edit = Make<TRelationEdit>(field);
  ASSERT_TRUE(edit);
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Bonn", "Ulm"}));
  EXPECT_EQ(edit->GetDirty(), 0);
  ASSERT_EQ(source_->Edit(), 0);
  edit->RecordModeChanged();

  // A stored line deleted stays unseen until written; a typed line on the
  // empty line after the last is new and unresolved.
  edit->DeleteLine(0);
  edit->MoveToLine(edit->GetCount());
  edit->GetEditor()->SetText("K\xF6ln");
  edit->GetEditor()->SendMessage(win::EM_SETMODIFY, 1);
  edit->MoveToLine(0);
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Ulm", "K\xF6ln?"}));
  EXPECT_EQ(edit->GetDirty(), 2);
  // A line added and deleted again leaves at once.
  edit->AddLine(-1, "Rom");
  edit->DeleteLine(2);
  EXPECT_EQ(edit->GetLines().size(), 3u);

  // The frame declines: the commit fails, the lines stay as typed.
  host_->onLink = [](TAdlEntry&) -> win::LRESULT { return 0; };
  EXPECT_FALSE(edit->Commit(true));
  EXPECT_EQ(host_->links, (std::vector<uint16_t>{forms::kEntryRelation}));
  EXPECT_EQ(host_->prompts.back(),
            "Eintrag f\xFCr 'K\xF6ln' selektieren oder neu eingeben und \xFC"
            "bernehmen.");
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Ulm", "K\xF6ln?"}));

  // The frame resolves the line: the entries are written at once.
  host_->onLink = [](TAdlEntry& entry) -> win::LRESULT {
    auto& line = static_cast<TRelationEntry&>(entry);
    EXPECT_TRUE(line.GetEntryId());
    line.SetLine(2, line.GetEntryText().c_str());
    EXPECT_FALSE(line.Next());
    return 1;
  };
  EXPECT_TRUE(edit->Commit(true));
  EXPECT_EQ(edit->GetDirty(), 0);
  ASSERT_EQ(source_->Post(), 0);
  ASSERT_TRUE(edit->Transfer(kToControl));
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Ulm", "K\xF6ln"}));
  // The same set again writes nothing new.
  EXPECT_TRUE(edit->Commit(true));
  ASSERT_TRUE(edit->Transfer(kToControl));
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Ulm", "K\xF6ln"}));
}

TEST_F(FormCtls, AnUnresolvedRelationLineWithoutADataFrameFailsTheCommit) {
  auto* field = Add(new TRelationField(nullptr, 0, TRect{10, 40, 200, 120}, FieldDesc("KENNT")));
  auto* edit = Make<TRelationEdit>(field);
  ASSERT_EQ(source_->Edit(), 0);
  host_->noFrame = true;
  edit->AddLine(-1, "Rom");
  Answers().MessageBox(win::IDOK).IfText("Angekoppelte Tabelle nicht gefunden");
  EXPECT_FALSE(edit->Commit(true));
  EXPECT_EQ(edit->GetDirty(), 2);
  source_->Cancel();
  ASSERT_TRUE(edit->Transfer(kToControl));
  EXPECT_EQ(edit->GetCount(), 0) << "no entry with id -1 reached the engine";
}

// A relation field whose relation source's steps can be cut short.
class TCutRelationField : public TRelationField {
 public:
  using TRelationField::TRelationField;
  using TCutSource = dataviews_test::TCutShortSteps<dataviews::TZetDataSource>;
  TCutSource& Source() const { return static_cast<TCutSource&>(*GetRelationSource()); }

 protected:
  std::unique_ptr<dataviews::TZetDataSource> MakeRelationSource(int32_t relation) override {
    return std::make_unique<TCutSource>(relation, 0);
  }
};

// A walk over the related records that another program's change of the
// table cuts short keeps the lines it read and shows the engine's error
// once, in the record view's box; the list is not taken as complete.
TEST_F(FormCtls, ARelationListCutShortKeepsItsLinesAndShowsTheEnginesError) {
  Relate(1, {1, 2, 3});
  auto* field = Add(new TCutRelationField(nullptr, 0, TRect{10, 40, 200, 120}, FieldDesc("KENNT")));
  auto* edit = Make<TRelationEdit>(field);
  ASSERT_TRUE(edit);
  ASSERT_EQ(Lines(*edit), (std::vector<std::string>{"Bonn", "K\xF6ln", "Ulm"}));
  EXPECT_EQ(host_->engineErrors, std::vector<std::string>());
  field->Source().CutAt(2);
  ASSERT_TRUE(edit->Transfer(kToControl));
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Bonn", "K\xF6ln"}));
  EXPECT_EQ(host_->engineErrors, std::vector<std::string>{"Datenbank-Fehler"});
  field->Source().CutAt(0);
  ASSERT_TRUE(edit->Transfer(kToControl));
  EXPECT_EQ(Lines(*edit), (std::vector<std::string>{"Bonn", "K\xF6ln", "Ulm"}));
  EXPECT_EQ(host_->engineErrors.size(), 1u);
}

// The related records read with no rights beside another program that
// holds the tables to write: while that program leaves the relation table's
// index in the middle of a change, the walk over Bert's places cannot go on
// past the page it reads first. The control keeps the lines it read and
// shows the engine's error in the box; the field's drawn list ends with the
// engine's error ("another program changes the table") after them, never
// as a short list that passes for whole.
TEST_F(FormCtls, ARelationListCutShortBesideAWriterSaysSoInTheControlAndInTheDrawing) {
  // Anna's places fill most of the first page of keys, Bert's run past it.
  std::vector<int32_t> places;
  for (int i = 0; i < 300; ++i) places.push_back(1 + i % 3);
  Relate(1, std::vector<int32_t>(places.begin(), places.begin() + 250));
  Relate(2, places);
  const std::filesystem::path dir(TempDir());
  host_.reset();
  form_.reset();
  source_.reset();
  ZetRltnCloseAll();
  dataviews_test::TIndexWriter writer({dir / "ORTE.DAT", dir / "KUNDEN.DAT"}, {dir / "KENNT.IN1", dir / "KENNT.IN2"});
  ASSERT_TRUE(writer.Holding());
  places_ = ZetRltnOpen((dir / "ORTE.DAT").string().c_str(), "", 0, 0);
  customers_ = ZetRltnOpen((dir / "KUNDEN.DAT").string().c_str(), "", 0, 0);
  ASSERT_GT(places_, 0);
  ASSERT_GT(customers_, 0);
  source_ = std::make_unique<TMemoSource>(customers_);
  ASSERT_GE(source_->MoveTo(2), 0);
  form_ = std::make_unique<formstest::TTestMask>(1, nullptr);
  form_->SetDataSource(source_.get());
  host_ = std::make_unique<formstest::TFormHost>(source_.get());
  auto* field = Add(new TRelationField(nullptr, 0, TRect{10, 40, 200, 120}, FieldDesc("KENNT")));
  field->SetLineCount(255);
  auto* edit = Make<TRelationEdit>(field);
  ASSERT_TRUE(edit);
  ASSERT_EQ(edit->GetCount(), 300);
  auto drawn = [&] {
    formstest::TRecordingContext context;
    kxobject::TPoint extent;
    field->Draw(context, 0, 0, extent, true, 0, true);
    std::vector<std::string> texts;
    for (const std::string& call : context.Calls)
      if (call.starts_with("text ")) texts.push_back(call.substr(call.find(" 0 0 ") + 5));
    return texts;
  };
  // A list that the line count ends draws its first lines and nothing else.
  const std::vector<std::string> all = Lines(*edit);
  EXPECT_EQ(drawn(), std::vector<std::string>(all.begin(), all.begin() + 255));

  ASSERT_TRUE(writer.Change());
  ASSERT_TRUE(edit->Transfer(kToControl));
  const std::vector<std::string> lines = Lines(*edit);
  EXPECT_GT(lines.size(), 0u);
  EXPECT_LT(lines.size(), 255u);
  EXPECT_EQ(host_->engineErrors, std::vector<std::string>{"Datenbank-Fehler"});
  char error[256] = {};
  ZetGetLastError(error, 255);
  EXPECT_NE(std::string(error).find("anderes Programm"), std::string::npos) << error;
  std::vector<std::string> texts = drawn();
  ASSERT_EQ(texts.size(), lines.size() + 1);
  EXPECT_NE(texts.back().find("anderes Programm"), std::string::npos) << texts.back();
  texts.pop_back();
  EXPECT_EQ(texts, lines);
}

TEST_F(FormCtls, RelationKeysMoveBetweenLinesAndPageDownWorksFromLineZero) {
  Relate(1, {1, 2, 3, 1, 2, 3, 1, 2});
  auto* field = Add(new TRelationField(nullptr, 0, TRect{10, 40, 200, 100}, FieldDesc("KENNT")));
  auto* edit = Make<TRelationEdit>(field);
  ASSERT_EQ(edit->GetCount(), 8);
  const int32_t page = 60 / edit->GetLineHeight();
  struct Step {
    win::UINT key;
    bool ctrl;
    int32_t line;
  } const steps[] = {
      {win::VK_NEXT, false, page},  // from line 0 (the fault kept it there)
      {win::VK_UP, false, page - 1},    {win::VK_DOWN, false, page}, {win::VK_END, true, 7}, {win::VK_DOWN, false, 7},
      {win::VK_RETURN, true, 8},  // Ctrl+Enter: onto the empty line
      {win::VK_PRIOR, false, 8 - page}, {win::VK_HOME, true, 0},     {win::VK_UP, false, 0}, {win::VK_END, true, 7},
  };
  edit->SetFocus();
  for (const Step& s : steps) {
    if (s.ctrl) win::InjectKey(win::VK_CONTROL, true);
    Settle();
    edit->SendMessage(win::WM_KEYDOWN, s.key, 1);
    if (s.ctrl) win::InjectKey(win::VK_CONTROL, false);
    Settle();
    EXPECT_EQ(edit->GetCurrent(), s.line) << "key " << s.key;
  }
  // Keys typed into the line editor reach the relation edit.
  edit->MoveToLine(0);
  win::SetFocus(edit->GetEditor()->GetHandle());
  Key(win::VK_DOWN);
  EXPECT_EQ(edit->GetCurrent(), 1);
}

// --- memo controls ---

TEST_F(FormCtls, AnInPlaceMemoRegistersWhenChangedAndSurvivesARefresh) {
  auto* field = Add(new TMemoField(nullptr, 0, TRect{10, 130, 300, 200}, FieldDesc("NOTIZ")));
  field->SetColor(win::RGB(255, 255, 0));
  auto* memo = Make<TMemoEdit>(field);
  ASSERT_TRUE(memo);
  auto shown = [&] {
    Settle();
    return display::SnapshotScreen()->Get(290, 190);
  };
  EXPECT_EQ(shown(), win::ToPixel(win::RGB(255, 255, 0))) << "browsing: the element's colour";
  ASSERT_EQ(source_->Edit(), 0);
  memo->SetFocus();
  memo->RecordModeChanged();
  EXPECT_EQ(shown(), win::ToPixel(win::RGB(255, 255, 255))) << "editing: white";
  memo->Transfer(kToField);
  EXPECT_FALSE(source_->IsMemoView("NOTIZ", memo)) << "unchanged: nothing registered";
  memo->GetRichEdit()->SetText("Ruft montags an");
  memo->GetRichEdit()->SendMessage(win::EM_SETMODIFY, 1);
  memo->Transfer(kToField);
  EXPECT_TRUE(source_->IsMemoView("NOTIZ", memo));
  memo->Refresh();
  EXPECT_EQ(memo->GetRichEdit()->GetText(), "Ruft montags an");
  EXPECT_TRUE(memo->Commit(true));
  EXPECT_EQ(shown(), win::ToPixel(win::RGB(255, 255, 255))) << "committed, focused and edited still: white";
  ASSERT_EQ(source_->Post(), 0);
  EXPECT_EQ(StoredMemo(), "Ruft montags an");
  memo->RecordModeChanged();
  EXPECT_EQ(shown(), win::ToPixel(win::RGB(255, 255, 0))) << "written: the element's colour again";
}

// A memo the source cannot read leaves the memo control empty (no other
// record's text stays in it) and shows the engine's error through the
// host; read again, the control shows the memo.
TEST_F(FormCtls, AMemoThatCannotBeReadEmptiesItsControlAndShowsTheEnginesError) {
  auto* field = Add(new TMemoField(nullptr, 0, TRect{10, 130, 300, 200}, FieldDesc("NOTIZ")));
  auto* memo = Make<TMemoEdit>(field);
  ASSERT_TRUE(memo);
  ASSERT_EQ(source_->Edit(), 0);
  memo->RecordModeChanged();
  memo->GetRichEdit()->SetText("Ruft montags an");
  memo->GetRichEdit()->SendMessage(win::EM_SETMODIFY, 1);
  memo->Transfer(kToField);
  ASSERT_EQ(source_->Post(), 0);
  memo->RecordModeChanged();
  source_->unreadable = true;
  ASSERT_TRUE(memo->Transfer(kToControl));
  EXPECT_EQ(memo->GetRichEdit()->GetText(), "");
  EXPECT_EQ(host_->engineErrors, std::vector<std::string>{"Datenbank-Fehler"});
  source_->unreadable = false;
  ASSERT_TRUE(memo->Transfer(kToControl));
  EXPECT_EQ(memo->GetRichEdit()->GetText(), "Ruft montags an");
  EXPECT_EQ(host_->engineErrors.size(), 1u);
}

// A memo takes the record's state when its window is made: one made while
// the record is only shown refuses input, one made while the record is
// being edited (a form shown on a record in edit state) takes input at once,
// as an edit does; both follow the mode from then on.
TEST_F(FormCtls, AMemoTakesTheRecordsStateWhenItsWindowIsMade) {
  auto* shown = Make<TMemoEdit>(Add(new TMemoField(nullptr, 0, TRect{10, 10, 300, 100}, FieldDesc("NOTIZ"))));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->GetRichEdit()->IsReadOnly());
  ASSERT_EQ(source_->Edit(), 0);
  auto* edited = Make<TMemoEdit>(Add(new TMemoField(nullptr, 0, TRect{10, 130, 300, 200}, FieldDesc("NOTIZ"))));
  ASSERT_TRUE(edited);
  EXPECT_FALSE(edited->GetRichEdit()->IsReadOnly());
  shown->RecordModeChanged();
  EXPECT_FALSE(shown->GetRichEdit()->IsReadOnly());
  source_->Cancel();
  edited->RecordModeChanged();
  EXPECT_TRUE(edited->GetRichEdit()->IsReadOnly());
}

TEST_F(FormCtls, AMemoPendingWhenItsControlGoesIsWrittenFirst) {
  auto* field = Add(new TMemoField(nullptr, 0, TRect{10, 130, 300, 200}, FieldDesc("NOTIZ")));
  auto* memo = Make<TMemoEdit>(field);
  ASSERT_EQ(source_->Edit(), 0);
  memo->GetRichEdit()->SetText("Neue Adresse");
  memo->GetRichEdit()->SendMessage(win::EM_SETMODIFY, 1);
  memo->Transfer(kToField);
  memo->Destroy();  // the form changes: its controls go
  EXPECT_FALSE(source_->IsMemoView("NOTIZ", memo));
  ASSERT_EQ(source_->Post(), 0);
  EXPECT_EQ(StoredMemo(), "Neue Adresse");
}

// A memo holds a text of any length: a long text pasted into the memo in
// place, or into the memo editor, is written whole, and a long memo loads
// whole, so a later write keeps it.
TEST_F(FormCtls, ALongTextPastedIntoAMemoIsWrittenWhole) {
  const std::unique_ptr<fw::TWindow> frame = MdiFrame();
  ASSERT_TRUE(frame->GetHandle());
  const auto lines = [](int count, char letter) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(60, char(letter + i % 20)) + "\r\n";
    return text;
  };
  struct Case {
    int lines;
    bool editor;
  };
  for (const Case c : {Case{700, false}, Case{1200, true}}) {  // 43,400 and 74,400 characters
    SCOPED_TRACE(c.editor ? "memo editor" : "in place");
    const std::string text = lines(c.lines, c.editor ? 'a' : 'A');
    auto* field = c.editor ? Add(new TMemoField(nullptr, TRect{10, 130, 100, 150}, "NOTIZ"))
                           : Add(new TMemoField(nullptr, 0, TRect{10, 130, 300, 200}, FieldDesc("NOTIZ")));
    TMaskCtl* ctl = c.editor ? static_cast<TMaskCtl*>(Make<TMemoButton>(field)) : Make<TMemoEdit>(field);
    ASSERT_TRUE(ctl);
    ASSERT_EQ(source_->Edit(), 0);
    kxrichedit::TKxRichEdit* edit = nullptr;
    if (c.editor) {
      ctl->SendMessage(win::WM_KEYDOWN, win::VK_SPACE);
      ctl->SendMessage(win::WM_KEYUP, win::VK_SPACE);
      edit = static_cast<TMemoButton*>(ctl)->GetEditor();
    } else {
      edit = static_cast<TMemoEdit*>(ctl)->GetRichEdit();
      ctl->RecordModeChanged();
    }
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(platform::ClipboardSetText(text));
    edit->SendMessage(win::EM_SETSEL, 0, -1);
    edit->SendMessage(win::WM_PASTE);
    ctl->Transfer(kToField);
    ASSERT_EQ(source_->Post(), 0);
    const std::string stored = StoredMemo();
    EXPECT_EQ(stored.size(), text.size());
    EXPECT_TRUE(stored == text);
    // Loaded again, it is whole in the control.
    if (!c.editor) {
      edit->SetText("");
      ctl->Transfer(kToControl);
      EXPECT_EQ(edit->GetText().size(), text.size());
    }
    ctl->Destroy();
    Settle();
  }
}

TEST_F(FormCtls, ClosingAChangedMemoEditorKeepsTheTextForTheWrite) {
  const std::unique_ptr<fw::TWindow> frame = MdiFrame();
  ASSERT_TRUE(frame->GetHandle());
  auto* field = Add(new TMemoField(nullptr, TRect{10, 130, 100, 150}, "NOTIZ"));
  auto* button = Make<TMemoButton>(field);
  ASSERT_TRUE(button);
  ASSERT_EQ(source_->Edit(), 0);
  button->SendMessage(win::WM_KEYDOWN, win::VK_SPACE);
  button->SendMessage(win::WM_KEYUP, win::VK_SPACE);
  ASSERT_NE(button->GetEditor(), nullptr);
  EXPECT_EQ(button->GetMemoEditor()->GetCaption(), std::string("Memoeditor - ") + source_->GetName() + "NOTIZ");
  button->GetEditor()->SetText("Nur vormittags");
  button->GetEditor()->SendMessage(win::EM_SETMODIFY, 1);
  button->GetMemoEditor()->CloseWindow();
  Settle();
  EXPECT_EQ(button->GetEditor(), nullptr);
  EXPECT_TRUE(source_->IsMemoView("NOTIZ", field));
  ASSERT_EQ(source_->Post(), 0);
  EXPECT_EQ(StoredMemo(), "Nur vormittags");

  // The button goes (the form changes) while its editor holds a new text:
  // the text is written first, nothing is left pointing at the button.
  ASSERT_EQ(source_->Edit(), 0);
  button->SendMessage(win::WM_KEYDOWN, win::VK_SPACE);
  button->SendMessage(win::WM_KEYUP, win::VK_SPACE);
  ASSERT_NE(button->GetEditor(), nullptr);
  EXPECT_EQ(button->GetEditor()->GetText(), "Nur vormittags");
  button->GetEditor()->SetText("Ganztags");
  button->GetEditor()->SendMessage(win::EM_SETMODIFY, 1);
  button->Destroy();
  Settle();
  EXPECT_FALSE(source_->IsMemoView("NOTIZ", field));
  ASSERT_EQ(source_->Post(), 0);
  EXPECT_EQ(StoredMemo(), "Ganztags");
}

// --- macro button ---

TEST_F(FormCtls, MacroButtonsAreDialogResultsUpTo99AndRunTheirMacroAbove) {
  struct Case {
    uint16_t number;
    int id;
    bool isDefault;
    std::vector<int> commands;
    std::vector<std::string> macros;
  } const cases[] = {
      {1, 1, true, {1}, {}},
      {2, 2, false, {2}, {}},
      {150, 150, false, {}, {"Meldung(\"Hallo\")"}},
  };
  for (const Case& c : cases) {
    auto* field = Add(new TMacroField(nullptr, 0, TRect{10, 10, 90, 30}, c.number, "Los"));
    field->GetAction().Text.Assign("Meldung(\"Hallo\")", -1);
    auto* button = Make<TMacroButton>(field);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Attr.Id, c.id);
    EXPECT_EQ((button->Attr.Style & win::BS_DEFPUSHBUTTON) != 0, c.isDefault);
    host_->commands.clear();
    host_->macros.clear();
    Click(button->GetHandle(), 5, 5);
    Settle();
    EXPECT_EQ(host_->commands, c.commands) << c.number;
    EXPECT_EQ(host_->macros, c.macros) << c.number;
    button->Destroy();
  }
}

// A picture of width x height, 24 bits: a red face in a black frame with a
// white diagonal, so its place and how it was cut show.
std::unique_ptr<kxobject::TKxDib> FramedPicture(int16_t width, int16_t height) {
  forms::TDeviceBitmapHeader header;
  header.width = width;
  header.height = height;
  header.bytesPerRow = int16_t((width * 3 + 3) & ~3);
  header.bitsPerPixel = 24;
  std::vector<uint8_t> rows(size_t(header.bytesPerRow) * size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rows[size_t(y * header.bytesPerRow + x * 3)];
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      const bool diagonal = x == y;
      p[0] = diagonal ? 255 : 0, p[1] = diagonal ? 255 : 0, p[2] = frame ? 0 : 255;  // blue, green, red
    }
  return forms::DibFromDeviceRows(header, rows.data());
}

// Buttons with pictures: beside the caption at the left (in at most half
// the face), centred without a caption, and cut to the face when taller.
TEST_F(FormCtls, ButtonsShowTheirElementsPictures) {
  const struct {
    const char* caption;
    TRect bounds;
    int16_t width, height;
  } buttons[] = {
      {"Suchen", TRect{10, 10, 130, 40}, 20, 20},
      {"", TRect{10, 50, 130, 80}, 20, 20},
      {"Lang", TRect{10, 90, 130, 120}, 20, 60},
  };
  for (const auto& b : buttons) {
    auto* field = Add(new TMacroField(nullptr, 0, b.bounds, TMacroField::kMacroButton, b.caption));
    field->SetBitmap(FramedPicture(b.width, b.height));
    ASSERT_TRUE(field->GetBitmap() && field->GetBitmap()->IsOK());
    ASSERT_TRUE(Make<TMacroButton>(field));
  }
  Settle();
  EXPECT_TRUE(MatchesWindowGolden(host_->GetHandle(), ZET_FORMS_TESTS_DIR, "form_picture_buttons"));
}

// --- look ---

TEST_F(FormCtls, AFormWithALinkEditAndARelationEdit) {
  Relate(1, {1, 3});
  auto* link = Add(new TLinkField(nullptr, 0, TRect{10, 10, 200, 30}, FieldDesc(kLink)));
  auto* relation = Add(new TRelationField(nullptr, 0, TRect{10, 40, 200, 120}, FieldDesc("KENNT")));
  ASSERT_EQ(source_->Edit(), 0);
  ASSERT_EQ(link->SetValueText("2"), 0);
  ASSERT_EQ(source_->Post(), 0);
  Make<TLinkEdit>(link);
  Make<TRelationEdit>(relation);
  Settle();
  EXPECT_TRUE(MatchesWindowGolden(host_->GetHandle(), ZET_FORMS_TESTS_DIR, "form_link_relation"));
}

}  // namespace
