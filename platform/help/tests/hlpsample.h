// The sample help of the tests that show or read help: three topics written
// with the help writer (platform/help/hlpwriter.h).
//
// What always holds:
//   1. "Inhalt" (context "INHALT") comes first: a heading, a jump to
//      "Suchen", a pop-up of "Fenster" and the two pictures (bitmap, tab,
//      metafile); its keyword is "Inhalt".
//   2. "Suchen" ("SUCHEN") has three fonts, a line break and a jump back;
//      its keywords "Suchen", "Suchen nach Index", "Datensatz".
//   3. "Fenster" ("IDH_10005", context number 10005) is the pop-up target;
//      its keywords "Fenster", "Datensatz".
#pragma once

#include <vector>

#include "platform/help/hlpwriter.h"

namespace help::fixture {

std::vector<writer::WriteTopic> SampleTopics();

}  // namespace help::fixture
