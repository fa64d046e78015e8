// The help's quotes of the program's names, checked against the program as
// it runs: every text the manual's topics quote is a name the user finds
// where the topic sends them, or one of the few quotes that are no names
// (values and words of conditions).
//
// What the test holds a quote to:
//   1. "Menu, Command" is a command of that menu in the state the topic
//      describes: the running frame's bar with a data window open, or
//      without one (a topic that maps a command of the bar without a data
//      window, and none of the bar with one, describes that state), or the
//      bar of another window of the program (the editors', the preview's).
//   2. A dialog a topic names ("Dialogfeld "...") is a dialog's caption as
//      the program shows it (a dialog given its caption in code shows that
//      one, not its resource's title); in a topic that answers a dialog's
//      help, the dialog named is one of those dialogs.
//   3. A label, button or text of a dialog quoted in a topic about dialogs
//      (those it answers the help of, and those it names) is one of those
//      dialogs' own, or the caption of one of them.
//   4. Any other quote is a menu or menu command of the running program, a
//      text of its resources or of the code that gives captions, or one of
//      the quotes that are no names.
// The searches over an index ("Nach ..." and "Andere...") are run in the
// program: the dialog each shows, with its caption and texts as shown, is
// one whose help the topic answers that its F1 asks for.
// The language reference is left out: it quotes values and program text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/codepage.h"
#include "platform/help/hlpfile.h"
#include "platform/resources/resources.h"
#include "platform/testing/ui.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/shell/basecmds.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/tests/program_fixture.h"
#include "runtime/shell/tests/program_texts.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"

using namespace shell;

namespace {

// Dialogs the program gives their caption in code: the captions they show
// (a number is a text of the resources' string tables). The others show
// their resource's title.
const std::map<std::string, std::vector<std::variant<int, const char*>>> kCodeCaptions = {
    {"10499", {53933}},
    {"10501", {"Index ausw\xC3\xA4hlen"}},
    {"10503", {"Satznummer suchen"}},
    {"10504", {53933}},
    {"10505", {"Direkte Suche"}},
    {"10506", {"Verkn\xC3\xBCpfte Tabelle ausw\xC3\xA4hlen"}},
    {"10508", {"Export aus Tabelle"}},  // and the table's name
    {"10509", {53919}},
    {"10512", {53935}},
    {"10513", {53934}},
    {"10589", {}},
    {"10900", {50903}},
    {"11001", {53906, 53920, 53620}},
    {"11003", {53618}},
    {"11006", {"Markierte Datens\xC3\xA4tze sortieren"}},
    {"11009", {53634}},
    {"11010", {53635}},
    {"11100", {52410}},
    {"11300", {"Drucken"}},
    {"11701", {}},
    {"11702", {}},
    {"11703", {}},
    {"11704", {}}};

// A dialog of the resources: its caption as shown and its controls' texts
// (Windows-1252, mnemonics dropped).
struct Dialog {
  std::set<std::string> captions, controls;
};

// The resources' dialogs by id, the texts of their string tables by
// number, all their texts, and those outside the dialogs (the menus', the
// object menus', the string tables': entries of lists, messages).
void ReadResources(std::map<std::string, Dialog>& dialogs, std::map<int, std::string>& strings,
                   std::set<std::string>& texts, std::set<std::string>& outside) {
  const std::regex dialog(R"(^dialog (\w+) )"), string(R"(^  (\d+) "(.*)\"\s*$)"), menu(R"(^(object)?menu \d+ )");
  for (const char* file : shelltest::kResourceFiles) {
    std::istringstream lines(shelltest::ReadFile(shelltest::kSourceTree + "/" + file));
    std::string line;
    Dialog* in = nullptr;
    bool inMenu = false;
    std::string id;
    for (std::smatch m; std::getline(lines, line);) {
      if (std::regex_search(line, m, dialog)) {
        id = m[1];
        in = &dialogs[id];
      } else if (line.empty() || line[0] != ' ') {
        in = nullptr;
        inMenu = std::regex_search(line, m, menu);
      }
      const bool title = line.rfind("  title ", 0) == 0;
      for (const std::string& literal : shelltest::Literals(line)) {
        const std::string shown = platform::Utf8ToCp1252(shelltest::ShownName(literal));
        if (title && in && kCodeCaptions.count(id)) continue;  // a caption the code replaces
        texts.insert(shown);
        if (inMenu) outside.insert(shown);
        if (in && title) in->captions.insert(shown);
        else if (in && !shown.empty()) in->controls.insert(shown);
      }
      if (!in && !inMenu && std::regex_match(line, m, string)) {
        strings[std::stoi(m[1])] = platform::Utf8ToCp1252(m[2].str());
        outside.insert(strings[std::stoi(m[1])]);
      }
    }
  }
  for (const auto& [id, captions] : kCodeCaptions)
    for (const auto& caption : captions) {
      const std::string shown = std::holds_alternative<int>(caption)
                                    ? strings[std::get<int>(caption)]
                                    : platform::Utf8ToCp1252(std::get<const char*>(caption));
      EXPECT_FALSE(shown.empty()) << "dialog " << id;
      dialogs[id].captions.insert(shown);
      texts.insert(shown);
    }
}

// The program over the project of the base window's tests: its frame's
// bars with and without a data window are those the user meets.
class HelpQuotes : public shelltest::ProgramOnProject {};

// A bar's menus: "Menu, Command" of each command, the menus' names, the
// commands' names and ids.
struct Bar {
  std::set<std::string> paths, menus, names;
  std::set<int> ids;
  void Add(const std::string& menu, const std::string& name, int id) {
    menus.insert(menu);
    if (name.empty()) return;
    paths.insert(menu + ", " + name);
    names.insert(name);
    ids.insert(id);
  }
};

TEST_F(HelpQuotes, TheHelpQuotesMenusButtonsAndDialogsAsTheProgramShowsThem) {
  const auto text = [](win::HMENU menu, int i) {
    char caption[128] = "";
    win::GetMenuStringA(menu, win::UINT(i), caption, sizeof caption, win::MF_BYPOSITION);
    return shelltest::ShownName(caption);  // the menus' texts are Windows-1252
  };
  // The frame's bar as it runs: without a data window, then with one.
  const auto walk = [&](Bar& into) {
    const win::HMENU bar = win::GetMenu(frame_->GetHandle());
    for (int i = 0; i < win::GetMenuItemCount(bar); ++i) {
      const win::HMENU popup = win::GetSubMenu(bar, i);
      into.Add(text(bar, i), {}, 0);
      for (int k = 0; k < win::GetMenuItemCount(popup); ++k)
        into.Add(text(bar, i), text(popup, k), int(win::GetMenuItemID(popup, k)));
    }
  };
  Bar main, data, other;
  ASSERT_NO_FATAL_FAILURE(Start());
  walk(main);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand, 0);
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u);
  walk(data);
  // The searches over an index as the user meets them: the dialog each
  // shows (its caption and texts) under the context its F1 asks for.
  std::map<std::string, Dialog> shown;  // by the command that showed it
  std::map<std::string, int> shownContext;
  for (const int command : {dataviews::kCmSearchIndex, dataviews::kCmSearchOther}) {
    const std::string id = "command " + std::to_string(command);
    const win::HWND frame = frame_->GetHandle();
    When([frame] { const win::HWND a = win::GetActiveWindow(); return a && a != frame && win::IsWindowVisible(a); },
         [&, id] {
           const win::HWND d = win::GetActiveWindow();
           shown[id].captions.insert(win::GetWindowText(d));
           win::EnumChildWindows(
               d,
               [](win::HWND child, win::LPARAM into) {
                 const std::string text = shelltest::ShownName(win::GetWindowText(child));
                 if (!text.empty()) reinterpret_cast<Dialog*>(into)->controls.insert(text);
                 return true;
               },
               reinterpret_cast<win::LPARAM>(&shown[id]));
           Answers().Help(true).Help(true);  // the contents, then the jump to the dialog's topic
           Key(win::VK_F1);
           const std::string& asked = Answers().Log().back();
           std::smatch m;
           if (std::regex_search(asked, m, std::regex(R"(JC\("", (\d+)\))"))) shownContext[id] = std::stoi(m[1]);
           win::PostMessage(d, win::WM_COMMAND, win::IDCANCEL, 0);
         });
    win::SendMessage(frame, win::WM_COMMAND, win::WPARAM(command), 0);
    Settle();
    ASSERT_EQ(shown[id].captions.size(), 1u) << id << " shows no dialog";
    ASSERT_TRUE(shownContext.count(id)) << id << ": F1 asks for no topic: " << Answers().Log().back();
  }
  // The data window's bars as the base window leaves them (the table view's
  // too): without the commands it takes out; and the other windows' bars
  // (the editors', the preview's).
  std::set<win::UINT> takenOut;
  std::set<std::string> removed;
  const std::function<void(const std::vector<platform::MenuItem>&, std::set<win::UINT>&)> ids = [&](const auto& items,
                                                                                              auto& into) {
    for (const platform::MenuItem& item : items) {
      if (item.id) into.insert(win::UINT(item.id));
      ids(item.items, into);
    }
  };
  for (const uint32_t bar : {21016u, 21018u}) {
    std::vector<platform::MenuItem> items;
    ASSERT_TRUE(platform::LoadMenuTemplate(platform::ResId(bar), items));
    std::set<win::UINT> all;
    ids(items, all);
    // "Andere..." shows when the table has more indexes than the menu has items.
    for (win::UINT id : all)
      if (!data.ids.count(int(id)) && id != dataviews::kCmSearchOther) takenOut.insert(id);
  }
  for (const uint32_t resource : {21006u, 21010u, 21015u, 21016u, 21018u}) {
    std::vector<platform::MenuItem> items;
    ASSERT_TRUE(platform::LoadMenuTemplate(platform::ResId(resource), items)) << resource;
    Bar& into = resource == 21016u || resource == 21018u ? data : other;
    for (const platform::MenuItem& popup : items) {
      const std::string menu = shelltest::ShownName(popup.text);
      into.Add(menu, {}, 0);
      for (const platform::MenuItem& item : popup.items) {
        const std::string name = shelltest::ShownName(item.text);
        if (takenOut.count(win::UINT(item.id))) removed.insert(name);
        else into.Add(menu, name, int(item.id));
      }
    }
  }
  std::map<std::string, Dialog> dialogs;
  std::map<int, std::string> strings;
  std::set<std::string> texts, outside;  // outside: texts shown outside the dialogs
  ReadResources(dialogs, strings, texts, outside);
  ASSERT_GT(dialogs.size(), 40u);
  for (const auto& [id, d] : shown) {
    dialogs[id] = d;
    texts.insert(d.captions.begin(), d.captions.end());
    texts.insert(d.controls.begin(), d.controls.end());
  }
  // The captions and texts the code gives.
  for (const char* file : {"runtime/dataviews/framecmds.cpp", "platform/help/helpwnd.cpp"})
    for (const std::string& literal : shelltest::Literals(shelltest::ReadFile(shelltest::kSourceTree + "/" + file))) {
      texts.insert(shelltest::ShownName(literal));
      outside.insert(shelltest::ShownName(literal));
    }
  for (const std::string& name : removed)
    if (!main.names.count(name) && !data.names.count(name) && !other.names.count(name))
      texts.erase(name);  // a command taken out is no name the user sees
  std::set<std::string> captions, controls;  // of all dialogs
  for (const auto& [id, d] : dialogs) {
    captions.insert(d.captions.begin(), d.captions.end());
    controls.insert(d.controls.begin(), d.controls.end());
  }
  // Quotes that name no part of the program: values, words of conditions,
  // the engine's error text and the printer of the PDF files.
  const std::set<std::string> noNames = {"und", "oder", "nicht", "in", "von bis", "enth\xE4lt", "\xE4hnlich",
                                         "wie", "Berlin", "Kunden", "?", "<", ">", "<<", "QMK PDF",
                                         "Unbekannter Bezeichner", "Eingabefehler"};
  // The index items name the indexes of the user's table: "Nach ...".
  const auto indexItem = [](const std::string& s) { return s.rfind("Nach ", 0) == 0 && s.ends_with("..."); };

  // The manual's topics from their sources: the contexts each maps.
  std::map<std::string, std::vector<int>> maps;  // title: contexts (ranges by their ends)
  const std::regex heading(R"(^= \S+ (.+)$)");
  for (const auto& entry : std::filesystem::directory_iterator(shelltest::kSourceTree + "/runtime/shell/help")) {
    if (entry.path().extension() != ".txt") continue;
    std::istringstream lines(shelltest::ReadFile(entry.path().string()));
    std::string line, title;
    for (std::smatch m; std::getline(lines, line);) {
      if (std::regex_match(line, m, heading)) maps[title = platform::Utf8ToCp1252(m[1].str())];
      if (line.rfind("@map ", 0) != 0 || title.empty()) continue;
      std::istringstream numbers(line.substr(5));
      for (std::string n; numbers >> n;) {
        const size_t dash = n.find('-');
        maps[title].push_back(std::stoi(n.substr(0, dash)));
        if (dash != std::string::npos) maps[title].push_back(std::stoi(n.substr(dash + 1)));
      }
    }
  }
  ASSERT_GT(maps.size(), 50u);

  const std::string bytes = shelltest::ReadFile(QMKRUN32_HELP_PATH);
  const auto help = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(help);
  size_t quotes = 0;
  for (const help::Topic& topic : help->topics) {
    const auto mapped = maps.find(topic.title);
    if (mapped == maps.end()) continue;  // the language reference
    // The state it describes, and the dialogs whose help it answers.
    bool withData = false, withoutData = false;
    std::set<std::string> own;
    for (const int n : mapped->second) {
      withData |= data.ids.count(n) > 0 || (n >= 50000 && n < 55000);
      withoutData |= main.ids.count(n) > 0 && !data.ids.count(n);
      if (n > 10000 && dialogs.count(std::to_string(n - 10000))) own.insert(std::to_string(n - 10000));
      for (const auto& [id, context] : shownContext)
        if (context == n) own.insert(id);
    }
    if (!withoutData) withData = true;
    const bool answersDialogs = !own.empty();
    // The quotes, paragraph by paragraph, each with the word before it.
    std::vector<std::pair<std::string, std::string>> quoted;  // word before, quote
    for (const help::Paragraph& paragraph : topic.paragraphs) {
      std::string line;
      for (const help::Run& run : paragraph.runs) line += run.text;
      for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
        const size_t close = line.find('"', open + 1);
        ASSERT_NE(close, std::string::npos) << topic.title << ": " << line;
        const size_t word = line.find_last_of(' ', open >= 2 ? open - 2 : 0);
        quoted.emplace_back(open == 0 ? "" : line.substr(word == std::string::npos ? 0 : word + 1,
                                                         open - 1 - (word == std::string::npos ? 0 : word + 1)),
                            line.substr(open + 1, close - open - 1));
        open = close;
      }
    }
    // The dialogs it names join those it answers.
    for (const auto& [before, quote] : quoted) {
      if (before != "Dialogfeld") continue;
      std::set<std::string> named;
      for (const auto& [id, d] : dialogs)
        if (d.captions.count(quote)) named.insert(id);
      EXPECT_FALSE(named.empty()) << topic.title << ": \"" << quote << "\" is no dialog's caption";
      if (answersDialogs && !named.empty()) {
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const std::string& id) { return own.count(id) > 0; }))
            << topic.title << ": \"" << quote << "\" is the caption of none of the dialogs whose help it answers";
      }
      if (!answersDialogs) own.insert(named.begin(), named.end());
    }
    std::set<std::string> ownTexts;
    for (const std::string& id : own) {
      ownTexts.insert(dialogs[id].captions.begin(), dialogs[id].captions.end());
      ownTexts.insert(dialogs[id].controls.begin(), dialogs[id].controls.end());
    }
    for (const auto& [before, quote] : quoted) {
      ++quotes;
      const size_t comma = quote.find(", ");
      const std::string menu = comma == std::string::npos ? std::string() : quote.substr(0, comma);
      if (main.menus.count(menu) || data.menus.count(menu) || other.menus.count(menu)) {
        const std::string item = quote.substr(comma + 2);
        const bool shown = (withData && (data.paths.count(quote) || (data.menus.count(menu) && indexItem(item)))) ||
                           (withoutData && main.paths.count(quote)) || other.paths.count(quote);
        EXPECT_TRUE(shown) << topic.title << ": \"" << quote << "\" is no command of that menu "
                           << (withoutData ? "without a data window" : "with a data window open");
        continue;
      }
      if (before == "Dialogfeld") continue;
      if (!own.empty() && (controls.count(quote) || captions.count(quote)) && !ownTexts.count(quote) &&
          !outside.count(quote) && !main.names.count(quote) && !data.names.count(quote) &&
          !main.menus.count(quote) && !data.menus.count(quote) && !noNames.count(quote)) {
        ADD_FAILURE() << topic.title << ": \"" << quote << "\" is in none of the dialogs it is about";
        continue;
      }
      EXPECT_TRUE(main.names.count(quote) || data.names.count(quote) || other.names.count(quote) ||
                  main.menus.count(quote) || data.menus.count(quote) || other.menus.count(quote) ||
                  indexItem(quote) || texts.count(quote) || noNames.count(quote))
          << topic.title << ": \"" << quote << "\" is not what the program shows";
    }
  }
  EXPECT_GT(quotes, 200u);
}

}  // namespace
