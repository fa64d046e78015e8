// What the data frame's record-set commands compute without a window: the
// lines of the table statistics, the text that the copy command hands to
// the clipboard, and the file name a table-file export writes to. The
// commands themselves are members of TDataFrame (datafram.h).
//
// What always holds:
//   1. The statistics are 13 (control id, text) pairs in the dialog's order:
//      the file, fields, records, marks, record length, data and total size
//      in KB, then the current order's index name, order, height, key
//      length, page size and capacity (zero for record and marked order).
//   2. The clipboard text is every field text followed by CR LF, cut at 500
//      characters, so the last separator may be cut too.
//   3. A table-file export name ends in ".DAT": a name without extension
//      gets it, another extension is replaced (changed is set then, for the
//      message), and the name keeps at most 259 characters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dataviews {

std::vector<std::pair<int, std::string>> TableStatistics(int32_t cursor);
std::string ClipboardFieldText(const std::vector<std::string>& texts);
std::string ExportTableFileName(const std::string& name, bool& changed);

}  // namespace dataviews
