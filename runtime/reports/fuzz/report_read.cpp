// Fuzzes the report file reader: the input is read as a report file, with
// its header, background picture, variables, the form body and the
// conversions of old versions. A report read whole is written again; that
// file must read back whole and write the very same bytes again. Any read
// answers one of the reader's codes (the form body's included), never more.
// Seeds come from the report's own writer (report_test.cpp writes them with
// REPORTS_WRITE_FUZZ_SEEDS=<folder>).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/reports/report.h"

namespace {

std::string Bytes(const reports::TKxReport& report) {
  kxobject::TMemStream s(0, 4096);
  if (report.Write(s) != 0) std::abort();
  return std::string(reinterpret_cast<const char*>(s.Block->Data), size_t(s.Size));
}

int32_t Read(const uint8_t* data, size_t size, reports::TKxReport& report) {
  kxobject::TMemStream in(0, 4096);
  in.WriteHuge(data, uint32_t(size));
  in.Seek(0);
  return report.Read(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reports::TKxReport report;
  const int32_t result = Read(data, size, report);
  if (result < -5 || result > 0) std::abort();
  if (result != 0) return 0;
  const std::string once = Bytes(report);
  reports::TKxReport reread;
  if (Read(reinterpret_cast<const uint8_t*>(once.data()), once.size(), reread) != 0 || Bytes(reread) != once)
    std::abort();
  return 0;
}
