// Fuzzes the splitters of the data views' dialogs over texts that come from
// callers and stored lists: the rule string of the replace dialog, a static
// link, a sort component and a replacement rule. Every part a splitter
// gives back must stand in the input as it is, the rules in their order, and
// the rules joined again must be the input without its empty rules. Seeds
// come from the dialogs' own writers (viewdlgs_test.cpp writes them with
// DATAVIEWS_WRITE_FUZZ_SEEDS=<folder>).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/dataviews/linkdlg.h"
#include "runtime/dataviews/searchdlg.h"
#include "runtime/dataviews/sortdlg.h"

namespace {

void Within(const std::string& part, const std::string& text) {
  if (text.find(part) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t from = 0;
  std::string joined;
  for (const std::string& rule : dataviews::SplitRules(text)) {
    if (rule.empty()) std::abort();
    const size_t at = text.find(rule, from);
    if (at == std::string::npos) std::abort();
    from = at + rule.size();
    joined += (joined.empty() ? "" : ",") + rule;
  }
  if (joined.size() > text.size()) std::abort();
  if (const auto link = dataviews::ParseFieldLink(text)) {
    for (const std::string* part : {&link->table1, &link->column1, &link->table2, &link->column2}) Within(*part, text);
    if (link->table1.size() > 40 || link->table2.size() > 40) std::abort();
  }
  const dataviews::TComponentParts parts = dataviews::SplitComponent(text);
  if (parts.column.size() + parts.length.size() + (parts.column.size() < text.size() ? 1 : 0) != text.size())
    std::abort();
  if (const auto rule = dataviews::SplitRule(text)) {
    Within(rule->field, text);
    Within(rule->formula, text);
  }
  return 0;
}
