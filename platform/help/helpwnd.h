// The help engine: answers the help questions of the interaction provider
// with a help window of our own toolkit on a binary help file.
//
// Commands (HelpRequest::command) on a file (HelpRequest::file, "path>name"
// for the file's secondary window of that name): 1 a topic by its context
// number (data),
// 2 the file's window closes, 3 the contents, 0x101 a keyword search and
// 0x105 a search by the beginning of a keyword (the word in macro), 0x102
// help macros (macro): JumpContext/JC(file, number), JumpId/JI(file, name)
// (file "" or this one's name for this file, else another file's window;
// "file>name" its secondary window), Contents(), Search(), Back(), Exit()
// (the file's windows) and CloseWindow() (the one running it), separated
// by ";".
//
// What always holds:
//   1. One window per help file (by its path); a second question on the same
//      file shows its answer in that window. The window shows one topic: its
//      text in the file's fonts, jumps and pop-ups underlined in green (those
//      written without a change of font in the text's own), the file's
//      pictures (bitmaps at their resolution, metafiles played into their
//      box; a framed placeholder where a picture cannot be drawn);
//      "Inhalt", "Suchen", "Zurück" (the topics shown before, last
//      first; none before the first topic the window showed) and "Drucken" (the topic through the print dialog and a
//      printer job).
//      The caption names the file's title and the topic shown. A
//      paragraph led by tabs (an example) goes on at the place those tabs
//      reach on every line it wraps to, and every line of it that goes on
//      in the next ends in the wrap mark "»" at the right margin (its room
//      kept free there), so one wrapped line never reads as two; the mark
//      is no hotspot. A print lays out and marks its lines so as well.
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
//      gefunden.". In the topic, which has the keyboard, Backspace goes
//      back, Esc closes the window and the buttons' mnemonics (Alt+I, S, Z,
//      D) press them.
//   2c. A jump into a secondary window the file defines ("topic>name")
//      shows its topic in a window of its own, one per name: made on the
//      first jump with the definition's caption (else the file's title),
//      place and size (1024ths of the screen, the whole screen when it is
//      to be maximized; what is not given as made; kept inside the screen)
//      and its topic area's colour, which a transparent picture's white
//      takes; of the buttons only "Drucken". A later jump there shows its
//      topic in it and brings it to the front. It shows, scrolls, takes
//      keys, keeps its history and prints as the main window; a plain jump
//      in it shows in the main window, as does a jump into "main" (the
//      main window's name) or a name the file does not define. Closing the
//      main window, or CloseAll, closes its secondary ones.
//   3. A missing file answers false and shows nothing (the caller says
//      "Hilfedatei nicht gefunden."); a damaged file shows "Hilfedatei ...
//      ist beschädigt." and answers true: the user has been told.
//   4. A keyword search with one topic shows it, with several offers their
//      titles to choose from, with none opens "Suchen" at the nearest word.
//      "Suchen" shows the keyword the typed text reaches at the top of its
//      list (as far as the list's end allows), selected.
//   5. F1 anywhere in a file's windows, in its "Suchen" and "Themen
//      gefunden" too, shows the help on the help in the main window: the
//      topic of the context number the last question on the file named
//      (HelpRequest::helpOnHelp), or the contents when it named none or no
//      topic has that number.
#pragma once

#include <string>

#include "platform/dialogs/provider.h"
#include "platform/help/hlpfile.h"

namespace help {

constexpr uint32_t kHelpContext = 1, kHelpQuit = 2, kHelpContents = 3, kHelpKey = 0x101, kHelpCommand = 0x102,
                   kHelpPartialKey = 0x105;

// Answers a help question (the real provider's viewer).
void Answer(dialogs::HelpRequest& request);

// The window of a help file (or its secondary window of that name) and the
// title of the topic it shows (for tests and the shell); null and "" when
// none is open.
win::HWND WindowOf(const std::string& file, const std::string& window = {});
std::string ShownTopic(const std::string& file, const std::string& window = {});
// Where the shown topic draws the first piece that starts with text, in
// the topic view's client coordinates (empty when it draws none); the open
// pop-up of the file's window.
win::RECT TextRect(const std::string& file, std::string_view text, const std::string& window = {});
win::HWND PopupOf(const std::string& file);
// Closes every help window.
void CloseAll();

// The pixel size of a help font at dpi.
int FontPixels(const Font& font, int dpi);

}  // namespace help
