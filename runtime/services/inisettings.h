// The runtime's user settings: the private INI file "<program>.ini" in the
// settings folder, and the registry value "PrivateDir" under
// HKEY_CURRENT_USER\Software\Quorvel\<program>.
//
// What always holds:
//   1. Reading never fails: a missing file, section or key gives the
//      default, a number that does not parse its fallback ("Index-Seite"
//      4096, "Bild-Block" 512, "StatNr" 0, "Takt" 1), a "Tab-Weite" below 0
//      or above 50 gives 2; texts are cut to their buffer lengths.
//   2. A font text is "face, size[, MONO]": fields are split at commas and
//      lose their blanks; the face keeps at most 31 characters (and no
//      blank at the end where that cut falls among blanks), a missing
//      size gives 12, "MONO" (any case) gives the modern family 0x30. An
//      empty text leaves the font zeroed (height 0 means "no font").
//   3. The frame placement holds four numbers and a show state: fewer than
//      four numbers give zeros (the show state stays); a position off the
//      screen becomes 0, a negative size the screen's size. Where the frame
//      goes (FramePlacementOn) is the stored box when both sizes are above
//      0, else the screen's width and nine tenths of its height at 0, 0.
//   4. Writing stores the registry value first (its data without a NUL),
//      then the sections in one fixed order; "Netzwerk" is only read. A
//      font whose height is 0 is not written. Write failures are not
//      reported.
//   5. A setting written and read back gives the same value (round trip),
//      within rule 1's bounds.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/fonts/logfont.h"

namespace shell {

struct TFramePlacement {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t showState = 0;  // 2 maximized, else 0
  bool operator==(const TFramePlacement&) const = default;
};

// A memo or editor font with the tab width of its editor.
struct TEditorFont {
  int16_t tabWidth = 2;
  win::LOGFONT font;
};

constexpr int32_t kShowMaximized = 2;
constexpr uint8_t kModernFamily = 0x30;

struct TShellSettings {
  bool showTips = true;              // "Tips" "BeimStart"
  TFramePlacement frame;             // "Start" "Position"
  std::string setupDirectory;        // "Start" "Setup-Verzeichnis"
  win::LOGFONT jobFont;              // "Datenbankjobs" "Schriftart" (tenths of a point)
  bool autoNumbering = true;         // "ADL" "Auto-Nummer"
  bool panelSwitching = true;        // "ADL" "ADL-Umschaltung"
  int32_t indexPageSize = 4096;      // "Einstellungen" "Index-Seite"
  int32_t pictureBlockSize = 512;    // "Einstellungen" "Bild-Block"
  TEditorFont editorFont, memoFont;  // "Editor", "Memos"
  std::string modemPort;             // "Modem" "Anschluß"
  bool toneDialling = false;         // "Modem" "Tonwahl"
  std::string helpCompiler, compressTool, webBrowser;  // "Werkzeuge"
  std::string stationName;           // "Netzwerk" "StatName"
  int32_t stationNumber = 0;         // "Netzwerk" "StatNr"
  std::string networkDirectory, secondNetworkDirectory;  // "NetzVerz", "NLVerz"
  int16_t clockInterval = 1;         // "Netzwerk" "Takt"
  std::string userCompany, userName;  // "Benutzer"
  // "Absender": Firma1, Firma2, Abteilung, Vorname, Name, Strasse, PLZ, Ort.
  std::array<std::string, 8> sender;
  std::string privateDirectory;      // the registry's "PrivateDir"
};

// "<name>.ini" of a program path (its directory and extension dropped).
std::string IniFileNameOf(const std::string& programPath);
// The program's file name without directory and extension.
std::string ProgramNameOf(const std::string& programPath);

TShellSettings ReadShellSettings(const char* iniFile, int screenWidth, int screenHeight);
// programName names the registry key.
void WriteShellSettings(const TShellSettings& settings, const char* iniFile, const std::string& programName);

// Maps each serial port named in "[Ports]" ("COM2=/dev/ttyUSB0") to its
// device; a port not named there keeps the device the platform gives it.
void MapPortsOfSettings(const char* iniFile);

win::LOGFONT ParseFontText(const std::string& text);
std::string FontText(const win::LOGFONT& font);
TFramePlacement ParsePlacement(const std::string& text, int screenWidth, int screenHeight);
TFramePlacement FramePlacementOn(const TFramePlacement& stored, int screenWidth, int screenHeight);

}  // namespace shell
