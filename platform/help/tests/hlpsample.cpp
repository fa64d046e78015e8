// The sample help of the tests (see hlpsample.h).
#include "platform/help/tests/hlpsample.h"

namespace help::fixture {

using writer::WriteRun;
using writer::WriteTopic;

// Builds three topics that point at one another by context: the first jumps to "SUCHEN" and pops
// up "IDH_10005", and the second jumps back to "INHALT", so each of these strings must equal some
// topic's context field.
std::vector<WriteTopic> SampleTopics() {
  using R = WriteRun;
  // Order matters: the writer stores the offset of the first topic in |SYSTEM as the one to open
  // first.
  std::vector<WriteTopic> t(3);
  t[0].context = "INHALT";
  t[0].title = "Inhalt";
  t[0].paragraphs = {{R::Text("Inhalt der Hilfe", 1)},
                     {R::Text("Siehe auch: ", 0), R::Jump("Suchen", "SUCHEN"), R::Text(" und ", 0),
                      R::Popup("Fenster", "IDH_10005")},
                     {R::Mark(R::kPicture), R::Mark(R::kTab), R::Mark(R::kMetafile)}};
  t[0].keywords = {"Inhalt"};
  t[1].context = "SUCHEN";
  t[1].title = "Suchen";
  t[1].paragraphs = {{R::Text("Suchen", 1)},
                     {R::Text("Mit der Funktion der Suche ", 0), R::Text("finden", 2),
                      R::Text(" Sie den Datensatz der Tabelle.", 0), R::Mark(R::kBreak),
                      R::Text("Zur\xFC""ck zum "), R::Jump("Inhalt", "INHALT")}};
  t[1].keywords = {"Suchen", "Suchen nach Index", "Datensatz"};
  t[2].context = "IDH_10005";
  t[2].title = "Fenster";
  t[2].paragraphs = {{R::Text("Ein Fenster der Tabelle zeigt den Datensatz.", 0)}};
  t[2].keywords = {"Fenster", "Datensatz"};
  // This is the only topic with a context number, so |CTXOMAP gets exactly one entry.
  t[2].number = 10005;
  return t;
}

}  // namespace help::fixture
