// Test support of the picture controls and viewers: the bytes of a small
// bitmap file, the customer table with two records and a form over it, and
// a stored picture.
//
// What always holds: the image is a valid 2 x 2 bitmap file of 24 bits a
// pixel, the same bytes at every call, so a stored or exported copy can be
// compared with it byte for byte. The table lives in the folder the test
// names and is closed with ZetRltnCloseAll.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/forms/tests/forms_table_util.h"
#include "runtime/forms/tests/forms_test_util.h"

namespace formstest {

inline std::string BmpImage() {
  std::string b(54 + 16, '\0');
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = char(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, uint32_t(b.size()), 4), put(10, 54, 4), put(14, 40, 4), put(18, 2, 4), put(22, 2, 4);
  put(26, 1, 2), put(28, 24, 2), put(34, 16, 4);
  for (size_t i = 54; i < b.size(); ++i) b[i] = char(0x40 + i);
  return b;
}

// KUNDEN with all eight fields in the folder, the records "Anna" and "Bert",
// and a form over its data source; the test owns both.
struct TPictureTable {
  std::unique_ptr<dataviews::TZetDataSource> source;
  std::unique_ptr<TTestMask> form;

  void Open(const std::string& folder) {
    const std::string table = folder + "/KUNDEN.DAT";
    ASSERT_EQ(ZetRltnCreate(table.c_str(), "", 0, 2, 8, CustomerFields, 0, 0), 0);
    const int32_t relation = ZetRltnOpen(table.c_str(), "", 0, 15);
    ASSERT_GT(relation, 0);
    const int32_t c = ZetTableCreate(relation);
    for (const char* name : {"Anna", "Bert"}) {
      ASSERT_EQ(ZetTableAppend(c), 0);
      ASSERT_EQ(ZetTableSetStr(c, "NAME", name), 0);
      ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    }
    ZetTableDelete(c);
    source = std::make_unique<dataviews::TZetDataSource>(relation);
    form = std::make_unique<TTestMask>(1, nullptr);
    form->SetDataSource(source.get());
  }
  void Close() {
    form.reset();
    source.reset();
    ZetRltnCloseAll();
  }
  // Stores the bytes, kind word first, as the picture "BILD" of a record.
  void Store(int32_t record, uint16_t word, const std::string& rest) {
    ASSERT_GE(source->MoveTo(record), 0);
    ASSERT_EQ(0, source->Edit());
    {
      dataviews::TZetBlobStream blob(source->GetTableHandle(), "BILD", dataviews::kZetWrite, int32_t(2 + rest.size()));
      blob.WriteInt(word);
      blob.WriteHuge(rest.data(), uint32_t(rest.size()));
    }
    ASSERT_EQ(0, source->Post());
  }
};

}  // namespace formstest
