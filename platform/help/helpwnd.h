// The help engine: answers the help questions of the interaction provider
// with a help window of our own toolkit on a binary help file.
//
// Commands (HelpRequest::command): 1 a topic by its context number (data),
// 2 the file's window closes, 3 the contents, 0x101 a keyword search and
// 0x105 a search by the beginning of a keyword (the word in macro), 0x102
// help macros (macro): JumpContext/JC(file, number), JumpId/JI(file, name)
// (file "" or this one's name for this file, else another file's window),
// Contents(), Search(), Back(), Exit()/CloseWindow(), separated by ";".
//
// What always holds:
//   1. One window per help file (by its path); a second question on the same
//      file shows its answer in that window. The window shows one topic: its
//      text in the file's fonts, jumps and pop-ups underlined in green (those
//      written without a change of font in the text's own), the file's
//      pictures (bitmaps at their resolution, metafiles played into their
//      box; a framed placeholder where a picture cannot be drawn);
//      "Inhalt", "Suchen", "Zurück" (the topics shown before, last
//      first) and "Drucken" (the topic through the print dialog and a
//      printer job).
//      The caption names the file's title and the topic shown.
//   2a. The topic scrolls by its vertical scroll bar, the wheel and the
//      keys of every text window (arrows a line, Bild auf/ab a page,
//      Pos1/Ende with or without Strg the start and the end); the position
//      stays between the topic's start and the place where its end meets
//      the view's bottom, and a topic that fits shows no bar. A new topic
//      shows from its start.
//   2b. "Drucken" lays the topic out at the page's width (lines break
//      there) and prints every page, a page breaking between lines; a
//      printer that cannot be had or a step of the job that fails shows
//      "Drucken nicht möglich." (caption "Drucken"), as the program's other
//      prints do.
//      The print question's output is a file to print into unless it is
//      the printer's port; without one "QMK PDF" asks for its file, and a
//      cancel there ends the print without a message.
//   2. A click on a jump shows its topic; on a pop-up, the topic in a small
//      window beside it that any click or key closes; on a macro hotspot,
//      its macros run. A picture's hotspots are its regions, scaled with
//      it. A jump into another file (looked for beside this one, without
//      regard to case) shows its topic in that file's window, a pop-up
//      from it in the small window; a missing file says "Hilfedatei nicht
//      gefunden.". A jump into a secondary window shows its topic here.
//      In the topic, which has the keyboard, Backspace goes back, Esc
//      closes the window and the buttons' mnemonics (Alt+I, S, Z, D) press
//      them.
//   3. A missing file answers false and shows nothing (the caller says
//      "Hilfedatei nicht gefunden."); a damaged file shows "Hilfedatei ...
//      ist beschädigt." and answers true: the user has been told.
//   4. A keyword search with one topic shows it, with several offers their
//      titles to choose from, with none opens "Suchen" at the nearest word.
#pragma once

#include <string>

#include "platform/dialogs/provider.h"
#include "platform/help/hlpfile.h"

namespace help {

constexpr uint32_t kHelpContext = 1, kHelpQuit = 2, kHelpContents = 3, kHelpKey = 0x101, kHelpCommand = 0x102,
                   kHelpPartialKey = 0x105;

// Answers a help question (the real provider's viewer).
void Answer(dialogs::HelpRequest& request);

// The window of a help file and the title of the topic it shows (for tests
// and the shell); null and "" when none is open.
win::HWND WindowOf(const std::string& file);
std::string ShownTopic(const std::string& file);
// Where the shown topic draws the first piece that starts with text, in
// the topic view's client coordinates (empty when it draws none); the open
// pop-up of the file's window.
win::RECT TextRect(const std::string& file, std::string_view text);
win::HWND PopupOf(const std::string& file);
// Closes every help window.
void CloseAll();

// The pixel size of a help font at dpi.
int FontPixels(const Font& font, int dpi);

}  // namespace help
