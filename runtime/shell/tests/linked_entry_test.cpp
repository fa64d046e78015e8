// The linked entry of the sample, in the running program: "Bearbeiten >
// Neue verknüpfte Datensätze eingeben..." on the customer shown opens the
// orders' window for a new order of that customer, while the customers'
// window holds still. What the user and other programs do meanwhile in the
// customers' window, to the customer, or to the program, never reaches the
// order being typed, and the order Ok stores is linked to a customer the
// table holds.
//
// What always holds:
//   1. Every case starts the program on a fresh copy of the sample, runs
//      the entry from the menu as the user does, and acts from a script
//      step inside the entry's own loop; the tables are read through the
//      engine after the entry ended.
//   2. A box the program shows is answered OK by the scripted provider and
//      is on the provider's log; a case expects each box it causes, and no
//      other.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/testsupport/cursor_rows.h"
#include "platform/win/menubar.h"
#include "runtime/shell/tests/program_fixture.h"

namespace {

// The customers' window's box while the entry holds it (and every window's
// while a run goes, when all windows close).
constexpr const char* kHeldText = "Schlie\xDF" "en Sie modale Formulare bitte mit den daf\xFC" "r vorgesehen Schaltern.";
// The customers' and the orders' tables and the orders' link to a customer.
constexpr const char* kCustomers = "KUNDEN";
constexpr const char* kOrders = "BESTELLUNGEN";
constexpr const char* kCustomerLink = "Kunde: (KUNDEN)";

// A table's records, one line each in record order: the fields' texts
// joined by "|".
std::vector<std::string> Rows(const char* table, const std::vector<const char*>& fields) {
  std::vector<std::string> rows;
  const int32_t cursor = ZetTableCreate(ZetGetRltnHdl(table));
  if (cursor <= 0) return rows;
  rows = zettest::CursorRows(cursor, fields);
  ZetTableDelete(cursor);
  return rows;
}

class LinkedEntry : public shelltest::ProgramOnProject {
 protected:
  // The program on the sample with its customers' window; the customer
  // shown and the tables as they are before the entry.
  void SetUp() override {
    ProgramOnProject::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartOnSample());
    ASSERT_EQ(DataWindows().size(), 1u);
    customers_ = DataWindows()[0];
    char number[32] = "";
    ZetTableGetStr(customers_->GetDataFrame()->GetTableHandle(), "KundenNr", number, sizeof number - 1);
    customer_ = number;
    ASSERT_FALSE(customer_.empty());
    customersBefore_ = Rows(kCustomers, {"KundenNr", "Name"});
    ordersBefore_ = Rows(kOrders, {kCustomerLink, "Menge"});
  }
  // The orders' window of the entry, null while there is none.
  dataviews::TDataMdiFrame* Orders() const {
    for (dataviews::TDataMdiFrame* window : DataWindows())
      if (window != customers_) return window;
    return nullptr;
  }
  dataviews::TDataFrame& OrdersFrame() const { return *Orders()->GetDataFrame(); }
  // Runs the entry from the customers' window's menu; during() acts once
  // the orders' window waits for the new order, whose quantity is then 7,
  // and each of later acts in a step of its own after it, the entry's loop
  // serving what waits between them.
  void RunEntry(const std::function<void()>& during, const std::vector<std::function<void()>>& later = {}) {
    When([this] { return Orders() != nullptr; },
         [&] {
           dataviews::TDataSource& source = *OrdersFrame().GetDataSource();
           ASSERT_EQ(source.GetMode(), dataviews::kAppending);
           ASSERT_EQ(ZetTableSetStr(source.GetTableHandle(), "Menge", "7"), 0);
           OrdersFrame().GetDataDlg()->RefreshElements();
           during();
           // A step that failed half way leaves the entry cancelled.
           if (HasFatalFailure() && Orders() && OrdersFrame().GetEntryKind() != dataviews::kEntryNone)
             OrdersFrame().CloseFrame(false);
         },
         "the orders' entry");
    for (size_t step = 0; step < later.size(); ++step)
      Then(
          [this, &later, step] {
            ASSERT_NE(Orders(), nullptr) << "the entry went before step " << step + 1;
            later[step]();
            if (HasFatalFailure() && Orders() && OrdersFrame().GetEntryKind() != dataviews::kEntryNone)
              OrdersFrame().CloseFrame(false);
          },
          "step " + std::to_string(step + 1) + " of the entry");
    ASSERT_TRUE(Menu(frame_->GetHandle(), {"&Bearbeiten", "Neue verkn\xC3\xBC" "pfte Datens\xC3\xA4tze ein&geben..."}));
    Settle();
  }
  // The customers' window made the active one, as "Fenster" does; the
  // focus stays in the entry, for the customers' window takes no input.
  void ActivateCustomers() {
    win::SendMessage(base_->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(customers_->GetHandle().id), 0);
    Settle();
    ASSERT_EQ(base_->GetActiveChild(), customers_);
  }
  // The entry's Ok on its strip.
  void Ok() {
    win::SendMessage(base_->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(Orders()->GetHandle().id), 0);
    ClickItem(OrdersFrame().GetHandle(), dataviews::kFrameOk);
  }
  // The orders before the entry and the one order it adds for the customer.
  std::vector<std::string> OrdersWithTheNewOne() const {
    std::vector<std::string> rows = ordersBefore_;
    rows.push_back(customer_ + "|7");
    return rows;
  }
  // How many boxes the log holds with the held window's text.
  int HeldBoxes() {
    int boxes = 0;
    for (const std::string& line : Answers().Log())
      boxes += line.find(kHeldText) != std::string::npos;
    return boxes;
  }

  dataviews::TDataMdiFrame* customers_ = nullptr;
  std::string customer_;
  std::vector<std::string> customersBefore_, ordersBefore_;
};

// With the customers' window made active during the entry, its menu
// commands are greyed (the module's procedures too) and their keys do
// nothing; the commands that reach it all the same are refused with its
// box: none of them stores, copies, moves or searches in the entry. Back in
// the entry's window, Alt+O is its Ok, which stores the one order typed,
// linked to the customer, who is still shown.
TEST_F(LinkedEntry, CommandsGivenInTheLockedCustomersWindowNeverActOnTheEntry) {
  const struct {
    std::string_view popup, item;
  } greyed[] = {{"&Bearbeiten", "Datensatz &duplizieren"},
                {"Mar&kierung", "A&lle Datens\xC3\xA4tze"},
                {"&Gehe zu", "&Anfang der Tabelle"},
                {"&Gehe zu", "&N\xC3\xA4" "chster Datensatz"}};
  // The search commands open their dialogs, the procedures run: they are
  // asked whether they are offered, not chosen.
  std::vector<int> asked = {dataviews::kCmSearchOther, dataviews::kCmSearchCondition, dataviews::kCmSearchIndex};
  const win::HMENU bar = win::GetMenu(frame_->GetHandle());
  for (int i = 0; i < win::GetMenuItemCount(bar); ++i) {
    char text[64] = "";
    win::GetMenuStringA(bar, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
    if (std::string(text) != "&Module") continue;
    const win::HMENU procedures = win::GetSubMenu(bar, i);
    for (int p = 0; p < win::GetMenuItemCount(procedures); ++p) asked.push_back(int(win::GetMenuItemID(procedures, p)));
  }
  ASSERT_GT(asked.size(), 3u) << "the module's procedures";
  // The commands sent to the main window as its menu sends them (with the
  // procedures).
  const int sent[] = {dataviews::kCmDuplicate, dataviews::kCmAllRecords, dataviews::kCmSearchOther,
                      dataviews::kCmSearchCondition, dataviews::kCmSearchIndex, dataviews::kCmFirst,
                      dataviews::kCmNext};
  int refused = 0;
  RunEntry([&] {
    ASSERT_NO_FATAL_FAILURE(ActivateCustomers());
    for (const auto& [popup, item] : greyed)
      EXPECT_FALSE(Menu(frame_->GetHandle(), {popup, item})) << item << " is offered";
    Settle();
    for (const int id : asked) {
      fw::TCommandEnabler command(id);
      frame_->RouteCommandEnable(command);
      ASSERT_FALSE(command.Enabled()) << id << " is offered";
    }
    std::vector<int> all(std::begin(sent), std::end(sent));
    all.insert(all.end(), asked.begin() + 3, asked.end());
    for (const int id : all) {
      Answers().MessageBox(win::IDOK);
      win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::WPARAM(id), 0);
      Settle();
      EXPECT_EQ(HeldBoxes(), ++refused) << id << " is not refused";
    }
    // The keys of greyed commands (Strg+D, Strg+Pos1) do nothing.
    for (const win::UINT key : {win::UINT('D'), win::UINT(win::VK_HOME)}) {
      win::InjectKey(win::VK_CONTROL, true);
      Key(key);
      win::InjectKey(win::VK_CONTROL, false);
      Settle();
      EXPECT_EQ(HeldBoxes(), refused) << "Ctrl+" << key;
    }
    ASSERT_NE(Orders(), nullptr) << "the entry goes on";
    EXPECT_EQ(OrdersFrame().GetDataSource()->GetMode(), dataviews::kAppending);
    // Back in the entry's window, its key Alt+O is Ok again.
    win::SendMessage(base_->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(Orders()->GetHandle().id), 0);
    Settle();
    win::InjectKey(win::VK_MENU, true);
    Key('O', 'o');
    win::InjectKey(win::VK_MENU, false);
    Settle();
    ASSERT_EQ(OrdersFrame().GetEntryKind(), dataviews::kEntryNone) << "Alt+O did not end the entry";
  });
  EXPECT_EQ(Orders(), nullptr);
  EXPECT_EQ(Rows(kOrders, {kCustomerLink, "Menge"}), OrdersWithTheNewOne());
  EXPECT_EQ(Rows(kCustomers, {"KundenNr", "Name"}), customersBefore_);
  char shown[32] = "";
  ZetTableGetStr(customers_->GetDataFrame()->GetTableHandle(), "KundenNr", shown, sizeof shown - 1);
  EXPECT_EQ(shown, customer_);
  EXPECT_EQ(int(Answers().Log().size()), refused) << "no box but the refusals";
}

// The customer the entry hangs on deleted meanwhile (as another program's
// DelRec does, through a cursor of its own): Ok refuses to store an order
// linked to no customer, with a box that names the link, and the entry
// goes on; cancelled, it stores nothing.
TEST_F(LinkedEntry, OkRefusesAnOrderWhoseCustomerWentMeanwhile) {
  RunEntry([&] {
    const int32_t other = ZetTableCreate(ZetGetRltnHdl(kCustomers));
    ASSERT_GT(other, 0);
    ASSERT_GE(ZetTableSetRecNo(other, customers_->GetDataFrame()->GetDataSource()->GetRecNo()), 1);
    ASSERT_GE(ZetTableDeleteRecord(other), 0);
    ZetTableDelete(other);
    Answers().MessageBox(win::IDOK);
    Ok();
    Settle();
    ASSERT_NE(Orders(), nullptr) << "Ok stored the order";
    ASSERT_EQ(Answers().Log().size(), 1u);
    EXPECT_EQ(Answers().Log()[0], "Speichern nicht m\xF6glich: Das Feld Kunde verweist auf den Datensatz Nummer " +
                                      customer_ + " der Tabelle KUNDEN, den es nicht mehr gibt. Der Datensatz wird so "
                                      "nicht gespeichert.");
    EXPECT_EQ(OrdersFrame().GetDataSource()->GetMode(), dataviews::kAppending);
    win::SendMessage(OrdersFrame().GetHandle(), win::WM_COMMAND, dataviews::kCmRunCancel, 0);  // Alt+C
  });
  EXPECT_EQ(Orders(), nullptr);
  EXPECT_EQ(Rows(kOrders, {kCustomerLink, "Menge"}), ordersBefore_);
  EXPECT_EQ(Answers().Log().size(), 1u);
}

// Datei > Beenden, the main window's close and another program's EndProg
// during the entry: each is refused with the box the windows show when all
// close, and the entry goes on; Ok then stores the order typed.
TEST_F(LinkedEntry, TheProgramDoesNotEndWhileTheEntryRuns) {
  const win::HWND main = frame_->GetHandle();
  int boxes = 0;
  // Each end is asked for in a step of its own: the entry's loop serves it
  // before the next step looks.
  const auto stillRuns = [&] {
    EXPECT_EQ(HeldBoxes(), ++boxes);
    ASSERT_TRUE(win::IsWindow(main));
    EXPECT_EQ(OrdersFrame().GetEntryKind(), dataviews::kEntryAppendRecords);
    Answers().MessageBox(win::IDOK);
  };
  RunEntry(
      [&] {
        Answers().MessageBox(win::IDOK);
        win::PostMessage(main, win::WM_COMMAND, 12002, 0);  // Datei > Beenden
      },
      {[&] {
         stillRuns();
         win::PostMessage(main, win::WM_CLOSE, 0, 0);  // the close button
       },
       [&] {
         stillRuns();
         Host(67, {}, {});  // EndProg
       },
       [&] {
         EXPECT_EQ(HeldBoxes(), ++boxes);
         Ok();
       }});
  EXPECT_EQ(Orders(), nullptr);
  EXPECT_EQ(Rows(kOrders, {kCustomerLink, "Menge"}), OrdersWithTheNewOne());
  EXPECT_EQ(HeldBoxes(), 3);
  EXPECT_EQ(Answers().Log().size(), 3u);
  EXPECT_TRUE(win::IsWindow(main));
}

}  // namespace
