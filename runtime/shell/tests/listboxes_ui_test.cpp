// The sort-order and string-list list boxes in a dialog, driven headless:
// their transfers and the double-click that closes the dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/services/listboxes.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace shell;

namespace {

// Transfer buffer holding the sort key, then the string list, in the order Run adds the two list
// boxes. The list field's 24 bytes are also the limit given to the string-list box.
struct Buffer {
  char key[kSortKeySize];
  char list[24];
};

class listboxes_ui : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    engine_.indexNames = "NAME.IND,ORT.INX";
    engine_.indexes["NAME.IND"] = {1, "Name+Vorname"};
    engine_.indexes["ORT.INX"] = {0, "Ort"};
  }
  // Runs dialog 30401 over the buffer; during answers inside the loop.
  int Run(Buffer& buffer, const std::function<void(win::HWND)>& during) {
    kxdlg::TCenteredDlg dialog(owner_, 30401, "Sortierung", 0);
    new TSortOrderListbox(&dialog, 101, 0x0502, 1);
    // The limit is the 24-byte field. \"A=B\\rC=D\\r\" takes 8 bytes, and the added entry with its
    // return would bring the total to 28, so that entry is dropped on the way back.
    new TStrListListbox(&dialog, 102, sizeof buffer.list);
    dialog.SetTransferBuffer(&buffer, sizeof buffer);
    // Queued before Execute, which returns only once the dialog closes, so the checks run while
    // the modal dialog is up.
    Then([&] { during(Modal()); });
    return dialog.Execute();
  }
  static std::vector<std::string> Items(win::HWND list) {
    std::vector<std::string> items;
    for (int i = 0, n = int(win::SendMessage(list, win::LB_GETCOUNT)); i < n; ++i) {
      char text[300] = {};
      win::SendMessage(list, win::LB_GETTEXT, i, win::LPARAM(text));
      items.push_back(text);
    }
    return items;
  }

  shelltest::FakeEngine engine_;
  // Declared after engine_, so the engine already exists when the scope is built from it.
  shelltest::FakeEngineScope scope_{engine_};
};

TEST_F(listboxes_ui, AnUnknownKeySelectsTheFirstEntryAndADoubleClickClosesWithIt) {
  Buffer buffer{};
  std::strcpy(buffer.key, "FEHLT.IND");
  std::strcpy(buffer.list, "A=B\rC=D\r");
  EXPECT_EQ(Run(buffer,
                [&](win::HWND d) {
                  const win::HWND sort = win::GetDlgItem(d, 101);
                  // FEHLT.IND matches no entry, so the selection falls back to index 0, the
                  // Satznummer pseudo entry.
                  EXPECT_EQ(Items(sort), (std::vector<std::string>{"Satznummer\tNummer", "Name+Vorname (E)\tNAME.IND",
                                                                   "Ort\tORT.INX"}));
                  EXPECT_EQ(win::SendMessage(sort, win::LB_GETCURSEL), 0);
                  EXPECT_EQ(Items(win::GetDlgItem(d, 102)), (std::vector<std::string>{"A=B", "C=D"}));
                  win::SendMessage(win::GetDlgItem(d, 102), win::LB_ADDSTRING, 0, win::LPARAM("EF=GHIJKLMNOPQRSTUV"));
                  // A double-click on the sort list ends the dialog with IDOK, so the selected
                  // key, Nummer, is written back.
                  win::SendMessage(d, win::WM_COMMAND, win::MAKEWPARAM(101, win::LBN_DBLCLK), win::LPARAM(sort.id));
                }),
            win::IDOK);
  EXPECT_STREQ(buffer.key, "Nummer");
  EXPECT_STREQ(buffer.list, "A=B\rC=D\r");  // the third entry does not fit in 24 bytes
}

TEST_F(listboxes_ui, AKnownKeyIsSelectedAndTheListMatchesItsGolden) {
  Buffer buffer{};
  std::strcpy(buffer.key, "ORT.INX");
  EXPECT_EQ(Run(buffer,
                [&](win::HWND d) {
                  // ORT.INX sits at index 2, after Satznummer and NAME.IND.
                  EXPECT_EQ(win::SendMessage(win::GetDlgItem(d, 101), win::LB_GETCURSEL), 2);
                  EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, "sort_order_list"));
                  Key(win::VK_RETURN);
                }),
            win::IDOK);
  EXPECT_STREQ(buffer.key, "ORT.INX");
  // The list field started zeroed, and an empty list transfers back as an empty string.
  EXPECT_STREQ(buffer.list, "");
}

}  // namespace
