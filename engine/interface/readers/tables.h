// The masters and items the readers' tests work on, made and opened through
// the exported interface, and the small reads every reader makes.
//
// KUNDEN: NR (the identifier, keyed by NAME), NAME; master n is "K<n>" with
// NR n. POSTEN: NR (the identifier, keyed by NR), KUNDE (a link to KUNDEN
// through its link index), CODE, NAME, MENGE; user indexes NAMEN (NAME) and
// MENGEN (MENGE), both allowing equal keys. Every item's fields follow from
// its code and version (ledger.h). Opened as a pair, always in that order,
// with the link tree built: the items' relation is the second.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/readers/ledger.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/zet01_readers.h"

namespace readers_test {

inline std::string LastErrorText() {
  char text[256] = {};
  ZetGetLastError(text, sizeof text - 1);
  return text;
}

// A refusal a reader may give: one of the texts that say why.
inline bool NamesAReason(std::string_view why) {
  // "Index defekt" (error 95): an index page the loss left unreadable.
  for (const std::string_view reason : {Zet01::kChangedElsewhereText, Zet01::kIndexToRebuildText,
                                        Zet01::kDeletesToFinishText, Zet01::kDeletesToCopyText,
                                        Zet01::kRecordToRepairText, Zet01::kInUseElsewhereText,
                                        std::string_view("Index defekt")})
    if (why.find(reason) != std::string_view::npos) return true;
  return false;
}

inline std::string Text(int32_t cursor, const char* field) {
  char buffer[256] = {};
  if (ZetTableGetStr(cursor, field, buffer, sizeof buffer - 1) != 0) return "?";
  return buffer;
}

// The item the cursor stands on, as read through its fields.
inline TSeen ReadItem(int32_t cursor) {
  return Seen(std::atoi(Text(cursor, "CODE").c_str()), Text(cursor, "NAME"), std::atoi(Text(cursor, "MENGE").c_str()),
              std::atoi(Text(cursor, "KUNDE").c_str()));
}

// Opens masters and items with the rights (0: none): the items' relation,
// the masters' in *masters; -1 when either open or the link tree failed.
inline int32_t OpenTables(const std::string& dir, int32_t rights, int32_t* masters = nullptr) {
  const int32_t m = ZetRltnOpen((dir + "/KUNDEN.DAT").c_str(), "", 0, rights);
  if (m < 1) return -1;
  const int32_t items = ZetRltnOpen((dir + "/POSTEN.DAT").c_str(), "", 0, rights);
  const uint8_t noDefinitions[] = {0};
  if (items < 1 || ZetBuildRelations(noDefinitions) != 0) return -1;
  if (masters) *masters = m;
  return items;
}

// Tables are made as the interface's tests make theirs.
using interface_test::CreateTable;

// Fills the item the cursor appends or edits.
inline bool PutItem(int32_t cursor, int code, int version, int master) {
  return ZetTableSetStr(cursor, "KUNDE", std::to_string(master).c_str()) == 0 &&
         ZetTableSetStr(cursor, "CODE", std::to_string(code).c_str()) == 0 &&
         ZetTableSetStr(cursor, "NAME", NameOf(code, version).c_str()) == 0 &&
         ZetTableSetStr(cursor, "MENGE", std::to_string(MengeOf(code, version)).c_str()) == 0;
}

inline int FirstMasterOf(int code) { return (code - 1) % kMasters + 1; }

// Makes both tables in dir with items 1..items of version 0 and both user
// indexes, and closes them. Answers what failed, or "".
inline std::string MakeTables(const std::string& dir, int items) {
  std::filesystem::create_directories(dir);
  if (CreateTable(dir + "/KUNDEN.DAT", {{"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}}) != 0) return "KUNDEN";
  if (CreateTable(dir + "/POSTEN.DAT", {{"NR", 9, 1, "NR"},
                                        {"KUNDE", 10, 0, "KUNDEN"},
                                        {"CODE", 2, 0, ""},
                                        {"NAME", 1, 20, ""},
                                        {"MENGE", 2, 0, ""}}) != 0)
    return "POSTEN";
  int32_t masters = -1;
  const int32_t relation = OpenTables(dir, 15, &masters);
  if (relation < 1) return "open: " + LastErrorText();
  const int32_t k = ZetTableCreate(masters);
  for (int m = 1; m <= kMasters; ++m)
    if (ZetTableAppend(k) != 0 || ZetTableSetStr(k, "NAME", ("K" + std::to_string(m)).c_str()) != 0 ||
        ZetTableAppendConfirm(k) != 0)
      return "master " + std::to_string(m);
  const int32_t c = ZetTableCreate(relation);
  for (int code = 1; code <= items; ++code)
    if (ZetTableAppend(c) != 0 || !PutItem(c, code, 0, FirstMasterOf(code)) || ZetTableAppendConfirm(c) != 0)
      return "item " + std::to_string(code) + ": " + LastErrorText();
  if (ZetRltnCreateIndex(relation, "NAMEN", "NAME", 0, nullptr) != 0) return "NAMEN: " + LastErrorText();
  if (ZetRltnCreateIndex(relation, "MENGEN", "MENGE", 0, nullptr) != 0) return "MENGEN: " + LastErrorText();
  ZetTableDelete(c);
  ZetTableDelete(k);
  return ZetRltnCloseAll() == 0 ? "" : "close";
}

}  // namespace readers_test
