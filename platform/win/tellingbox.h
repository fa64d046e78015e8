// Boxes that only tell: a box that shows its user something and asks
// nothing (one button: a count, a notice, a failure), as told apart from one
// that asks (a question, a dialog) by whoever answers for a request while
// the box waits (a DDE server's execute).
//
// What always holds:
//   1. A TellingBox lives from before its box waits until the box is gone;
//      the message boxes with the one button OK make one (win::MessageBox).
//   2. TellingBoxesOpen counts the TellingBoxes alive: a wait at which the
//      count is above what it was when a request began is a wait in a box
//      that the request raised and that only tells.
#pragma once

namespace win {

class TellingBox {
 public:
  TellingBox();
  ~TellingBox();
  TellingBox(const TellingBox&) = delete;
  TellingBox& operator=(const TellingBox&) = delete;
};

int TellingBoxesOpen();

}  // namespace win
