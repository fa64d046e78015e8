// The records a cursor walks, as tests compare them: one text per record in
// the cursor's order, the named fields' texts (as the engine gives them,
// code page 1252) joined by "|".
//
// The walk goes through the exported interface only (ZetTableFirst, then
// ZetTableMoveBy 1 until it answers no record), so it reads what any host
// would; the cursor is left where the walk ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"

namespace zettest {

inline std::vector<std::string> CursorRows(int32_t cursor, const std::vector<const char*>& fields) {
  std::vector<std::string> rows;
  for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1)) {
    std::string row;
    for (size_t f = 0; f < fields.size(); ++f) {
      char text[256] = {};
      ZetTableGetStr(cursor, fields[f], text, sizeof text - 1);
      if (f > 0) row += '|';
      row += text;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace zettest
