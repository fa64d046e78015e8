// The sort-order entries and keys, and the string-list transfer text.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/services/listboxes.h"
#include "runtime/shell/tests/fake_engine.h"

using namespace shell;

namespace {

class listboxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // ".IND has an empty stem and KURZ.ind a lower-case extension; under 0x0002 only names ending
    // in upper-case \".IND\" are offered, so KURZ.ind and ORT.INX appear only under options that
    // take every name.
    engine_.indexNames = "NAME.IND,ORT.INX,PLZ.IND,.IND,KURZ.ind";
    // The 1 is what adds \" (E)\" to this index's description in the entry texts; ORT.INX's 0 adds
    // nothing.
    engine_.indexes["NAME.IND"] = {1, "Name+Vorname"};
    engine_.indexes["ORT.INX"] = {0, "Ort"};
    // The negative value keeps the description text but earns no \" (E)\" mark.
    engine_.indexes["PLZ.IND"] = {-32, "nicht verf\xfc" "gbar"};
  }
  shelltest::FakeEngine engine_;
};

// The options pick the layout, as the cases show: 0x0002 gives description, tab, key; 0x0403 gives
// key, tab, description, tab; 0x0001 gives key and tab; 0x0000 gives the bare key. Pseudo keys
// match without case, and an index with no entry gets an empty description.
TEST_F(listboxes, EntryTextsFollowTheOptions) {
  struct Case {
    uint16_t options;
    const char* key;
    const char* text;
  };
  for (const Case& c : {
           Case{0x0502, "Nummer", "Satznummer\tNummer"},
           Case{0x0502, "nummer", "Satznummer\tNummer"},
           Case{0x0502, "Markierung", "Nur markierte Datens\xe4tze\tMarkierung"},
           Case{0x0502, "", "Vorhandene Sortierung verwenden\t"},
           Case{0x0002, "NAME.IND", "Name+Vorname (E)\tNAME.IND"},
           Case{0x0002, "ORT.INX", "Ort\tORT.INX"},
           Case{0x0002, "PLZ.IND", "nicht verf\xfc" "gbar\tPLZ.IND"},  // an error code marks nothing
           Case{0x0002, "FEHLT.IND", "\tFEHLT.IND"},
           Case{0x0403, "NAME.IND", "NAME.IND\tName+Vorname (E)\t"},
           Case{0x0403, "Nummer", "Nummer\tSatznummer\t"},
           Case{0x0001, "ORT.INX", "ORT.INX\t"},
           Case{0x0000, "ORT.INX", "ORT.INX"},
       })
    EXPECT_EQ(SortOrderEntryText(engine_, 1, c.options, c.key), c.text) << c.options << " " << c.key;
}

// The key is read from the column the options put it in, and pseudo keys come back in their
// canonical spelling whatever their case. A text without a tab is the key itself.
TEST_F(listboxes, KeysComeBackFromTheirTexts) {
  struct Case {
    uint16_t options;
    const char* text;
    const char* key;
  };
  for (const Case& c : {Case{0x0502, "Satznummer\tNummer", "Nummer"},
                        Case{0x0502, "Satznummer\tNUMMER", "Nummer"},
                        Case{0x0502, "Nur markierte\tmarkierung", "Markierung"},
                        Case{0x0403, "NAME.IND\tName+Vorname (E)\t", "NAME.IND"},
                        Case{0x0002, "Vorhandene Sortierung verwenden\t", ""},
                        Case{0x0002, "OHNETAB", "OHNETAB"}})
    EXPECT_EQ(SortOrderKey(c.text, c.options), c.key) << c.text;
  // Every offered key survives the round trip through its text.
  for (uint16_t options : {0x0002, 0x0502, 0x0403, 0x0B03})
    for (const std::string& key : SortOrderKeys(engine_, 1, options))
      EXPECT_EQ(SortOrderKey(SortOrderEntryText(engine_, 1, options, key), options), key) << options;
}

// 0x0502 adds Nummer and keeps every index name in list order. 0x0F00 puts the empty key and
// Markierung first. With no index names, 0x0400 offers nothing.
TEST_F(listboxes, FillOffersPseudoEntriesThenIndexesByExtension) {
  using Keys = std::vector<std::string>;
  EXPECT_EQ(SortOrderKeys(engine_, 1, 0x0002), (Keys{"NAME.IND", "PLZ.IND", ".IND"}));
  EXPECT_EQ(SortOrderKeys(engine_, 1, 0x0502),
            (Keys{"Nummer", "NAME.IND", "ORT.INX", "PLZ.IND", ".IND", "KURZ.ind"}));
  EXPECT_EQ(SortOrderKeys(engine_, 1, 0x0F00),
            (Keys{"", "Markierung", "Nummer", "NAME.IND", "ORT.INX", "PLZ.IND", ".IND", "KURZ.ind"}));
  engine_.indexNames = "";
  EXPECT_EQ(SortOrderKeys(engine_, 1, 0x0400), Keys{});
}

// Each entry is written with a trailing carriage return and must fit with one spare byte. The full
// text is 22 + 12 + 2 = 36 bytes, so 37 takes all three entries, 36 stops before X, 23 still takes
// the first, and 22 takes nothing.
TEST(strlist, TheTransferTextStopsBeforeAnEntryThatDoesNotFit) {
  const std::vector<std::string> entries{"KUNDEN.NR=AUFTRAG.KNR", "ART=POS.ART", "X"};
  struct Case {
    size_t maximum;
    const char* text;
  };
  for (const Case& c : {Case{4096, "KUNDEN.NR=AUFTRAG.KNR\rART=POS.ART\rX\r"},
                        Case{37, "KUNDEN.NR=AUFTRAG.KNR\rART=POS.ART\rX\r"},
                        Case{36, "KUNDEN.NR=AUFTRAG.KNR\rART=POS.ART\r"},
                        Case{23, "KUNDEN.NR=AUFTRAG.KNR\r"}, Case{22, ""}, Case{0, ""}})
    EXPECT_EQ(StrListText(entries, c.maximum), c.text) << c.maximum;
  const std::string text = StrListText(entries, 4096);
  EXPECT_EQ(StrListEntries(text.c_str(), 4096), entries);
  // A last entry without its carriage return is still returned.
  EXPECT_EQ(StrListEntries("A\rB", 4096), (std::vector<std::string>{"A", "B"}));
  // There is no terminating NUL, so only the size bounds the read, and the four bytes yield A and
  // BC.
  const char unterminated[4] = {'A', '\r', 'B', 'C'};
  EXPECT_EQ(StrListEntries(unterminated, sizeof unterminated), (std::vector<std::string>{"A", "BC"}));
  // An empty text yields no entries, not one empty entry.
  EXPECT_EQ(StrListEntries("", 10), std::vector<std::string>{});
}

}  // namespace
