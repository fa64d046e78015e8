/*
 * Holds one program-error record for the engine: after a Clear, only the first error Set reports
 * is kept, with its source name, line, column and offset. RefuseSource fills it for a source text
 * rejected before compiling and passes the same fault to the variables' compile-error record and
 * the file error text.
 */
#include "engine/language/programerror.h"

#include <algorithm>

#include "engine/base/common_errors.h"
#include "engine/language/variables.h"

namespace ProgramError {
namespace {

TProgramError g_record;

}  // namespace

const TProgramError& Record() { return g_record; }

void Clear() { g_record = TProgramError{}; }

void SetSource(std::string_view name) { g_record.source.assign(name.substr(0, kMaxSourceName)); }

void Set(uint16_t error, uint16_t line, uint16_t column, int32_t offset) {
  // A later error leaves the first one in place until Clear.
  if (g_record.error != 0) return;
  g_record.error = error;
  g_record.line = line;
  g_record.column = column;
  g_record.offset = offset;
}

void RefuseSource(std::string_view source, const TextFiles::TSourceFault& fault) {
  Clear();
  SetSource(source);
  const auto word = [](size_t n) { return uint16_t(std::min<size_t>(n, UINT16_MAX)); };
  Set(TextFiles::kErrIllegalChar, word(fault.line), word(fault.column - 1),
      int32_t(std::min<size_t>(fault.offset, INT32_MAX)));
  ZetVars::RecordCompileError(TextFiles::kErrIllegalChar, std::string_view(fault.lineText).substr(0, ShortStr::kMax),
                              fault.column);
  Common::SetFileErrorText(TextFiles::kErrIllegalChar, TextFiles::SourceFaultText(fault), source);
}

void UnitInit() { Clear(); }
void UnitDone() { Clear(); }

}  // namespace ProgramError
