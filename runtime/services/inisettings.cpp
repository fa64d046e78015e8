// The runtime's user settings (see inisettings.h).
#include "runtime/services/inisettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/serial.h"
#include "platform/settings/profile.h"
#include "platform/settings/registry.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// The order of these keys matches the sender entries, index for index, on both read and write.
constexpr const char* kSenderKeys[8] = {"Firma1", "Firma2", "Abteilung", "Vorname",
                                        "Name",   "Strasse", "PLZ",      "Ort"};
// The same key is used on read and write, so the modem port round-trips.
constexpr const char* kPortKey = "Anschlu\xdf";
constexpr const char* kPortsSection = "Ports";
constexpr uint32_t kPortListLength = 4096, kDeviceLength = 260;
// A stored tab width outside 0 to 50 reads as 2.
constexpr int16_t kMaxTabWidth = 50, kDefaultTabWidth = 2;
constexpr int32_t kDefaultFontSize = 12, kNormalWeight = 400;

// Binds one INI path to the profile calls; it keeps the pointer only, so the caller's path must
// outlive it.
class TIni {
 public:
  explicit TIni(const char* file) : file_(file) {}
  // At most length - 1 characters, as the profile functions answer.
  std::string Text(const char* section, const char* key, const char* fallback, uint32_t length) const {
    std::string buffer(length, '\0');
    // The buffer is cut to the count the call returns, so no trailing zeros remain: length 10 and
    // a value "Immer" give a 5-character string.
    buffer.resize(win::GetPrivateProfileStringA(section, key, fallback, buffer.data(), length, file_));
    return buffer;
  }
  int32_t Int(const char* section, const char* key, int32_t fallback) const {
    return win::GetPrivateProfileIntA(section, key, fallback, file_);
  }
  bool Is(const char* section, const char* key, const char* fallback, const char* word) const {
    // The comparison ignores case and sees at most 9 characters; when the key is missing the
    // fallback is compared, so a missing "Tonwahl" with fallback "Nein" against "Ja" gives false.
    return kxstring::StrEqualNoCase(Text(section, key, fallback, 10).c_str(), word);
  }
  void Write(const char* section, const char* key, const std::string& value) const {
    win::WritePrivateProfileStringA(section, key, value.c_str(), file_);
  }

 private:
  const char* file_;
};

// The whole text as a decimal number within [low, high], else the fallback.
int64_t Number(const std::string& text, int64_t fallback, int64_t low, int64_t high) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // errno catches overflow and *end catches trailing characters, so "12x" gives the fallback.
  // Leading blanks are skipped by strtoll, so " 12" gives 12.
  if (errno || *end || v < low || v > high) return fallback;
  return v;
}

// Splits at every comma and trims blanks and tabs, always giving at least one field: "a, ,b" gives
// "a", "" and "b", and "" gives one empty field.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t first = field.find_first_not_of(" \t"), last = field.find_last_not_of(" \t");
    fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

TEditorFont ReadFontSetting(const TIni& ini, const char* section) {
  TEditorFont record;
  const int32_t tab = ini.Int(section, "Tab-Weite", kDefaultTabWidth);
  // A width of -1 or 51 becomes 2, while 0 and 50 are kept.
  record.tabWidth = int16_t(tab < 0 || tab > kMaxTabWidth ? kDefaultTabWidth : tab);
  // A missing key reads "Arial", which parses to face Arial at the default size 12.
  record.font = ParseFontText(ini.Text(section, "Schriftart", "Arial", 80));
  return record;
}

void WriteFont(const TIni& ini, const char* section, const win::LOGFONT& font) {
  // A font whose height is 0 or less writes nothing, so the stored text stays as it was.
  if (font.lfHeight > 0) ini.Write(section, "Schriftart", FontText(font));
}

void WriteFontSetting(const TIni& ini, const char* section, const TEditorFont& record) {
  ini.Write(section, "Tab-Weite", std::to_string(record.tabWidth));
  WriteFont(ini, section, record.font);
}

const char* Flag(bool value, const char* yes, const char* no) { return value ? yes : no; }

}  // namespace

std::string ProgramNameOf(const std::string& programPath) {
  // Takes the last path part and drops its extension: "C:\\x\\Prog.exe" gives "Prog"; a name
  // starting with its only dot, such as ".cfg", is kept whole.
  const size_t slash = programPath.find_last_of("/\\");
  std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string IniFileNameOf(const std::string& programPath) { return ProgramNameOf(programPath) + ".ini"; }

win::LOGFONT ParseFontText(const std::string& text) {
  win::LOGFONT font;
  // Empty text returns the font just as it was constructed, with no size, weight or face set.
  if (text.empty()) return font;
  const std::vector<std::string> fields = Fields(text);
  // "Courier New, 120, Mono" gives face "Courier New", height 120 and the modern family; "Arial"
  // alone gives height 12; a height that is no number gives 0.
  font.lfHeight = fields.size() > 1 ? int32_t(std::strtol(fields[1].c_str(), nullptr, 10)) : kDefaultFontSize;
  font.lfWeight = kNormalWeight;
  font.lfPitchAndFamily = fields.size() > 2 && kxstring::StrEqualNoCase(fields[2].c_str(), "MONO") ? kModernFamily : 0;
  // The face keeps at most LF_FACESIZE - 1 characters and its end byte.
  kxstring::StrLCopy(font.lfFaceName, fields[0].c_str(), win::LF_FACESIZE - 1);
  // A face cut inside its blanks loses them, as a field would.
  for (size_t n = std::strlen(font.lfFaceName); n && (font.lfFaceName[n - 1] == ' ' || font.lfFaceName[n - 1] == '\t');)
    font.lfFaceName[--n] = 0;
  return font;
}

std::string FontText(const win::LOGFONT& font) {
  // Writes the form ParseFontText reads, "Face, height" with ", Mono" added for the modern family.
  return std::string(font.lfFaceName) + ", " + std::to_string(font.lfHeight) +
         (font.lfPitchAndFamily & kModernFamily ? ", Mono" : "");
}

TFramePlacement ParsePlacement(const std::string& text, int screenWidth, int screenHeight) {
  TFramePlacement p;
  const std::vector<std::string> fields = Fields(text);
  int32_t values[4] = {};
  int present = 0;
  // All four leading fields must be present and non-empty, each cut at 10 characters before
  // conversion; otherwise the default placement is returned.
  for (; present < 4 && present < int(fields.size()) && !fields[present].empty(); ++present)
    values[present] = int32_t(std::strtol(fields[present].substr(0, 10).c_str(), nullptr, 10));
  if (present < 4) return p;
  if (fields.size() > 4) p.showState = int32_t(std::strtol(fields[4].substr(0, 10).c_str(), nullptr, 10));
  // On a 1024 by 768 screen, "-5, 20, -1, 300" gives x 0, y 20, width 1024 and height 300.
  p.x = values[0] < 0 || values[0] > screenWidth ? 0 : values[0];
  p.y = values[1] < 0 || values[1] > screenHeight ? 0 : values[1];
  p.width = values[2] < 0 ? screenWidth : values[2];
  p.height = values[3] < 0 ? screenHeight : values[3];
  return p;
}

TFramePlacement FramePlacementOn(const TFramePlacement& stored, int screenWidth, int screenHeight) {
  // A stored placement with both sizes above 0 is kept; otherwise the frame fills the width and
  // nine tenths of the height, for example 768 * 9 / 10 = 691.
  if (stored.width > 0 && stored.height > 0) return stored;
  return {0, 0, screenWidth, screenHeight * 9 / 10, stored.showState};
}

TShellSettings ReadShellSettings(const char* iniFile, int screenWidth, int screenHeight) {
  const TIni ini(iniFile);
  TShellSettings s;
  // Each read passes its default, so a missing file or key yields the fallback values.
  s.showTips = ini.Int("Tips", "BeimStart", 1) != 0;
  s.frame = ParsePlacement(ini.Text("Start", "Position", "", 41), screenWidth, screenHeight);
  s.setupDirectory = ini.Text("Start", "Setup-Verzeichnis", "", 256);
  s.jobFont = ParseFontText(ini.Text("Datenbankjobs", "Schriftart", "Courier New, 120, Mono", 80));
  s.autoNumbering = ini.Is("ADL", "Auto-Nummer", "Immer", "Immer");
  s.panelSwitching = ini.Is("ADL", "ADL-Umschaltung", "Immer", "Immer");
  // The full int32 range is allowed, so only text that is no number or that overflows falls back
  // to 4096.
  s.indexPageSize = int32_t(Number(ini.Text("Einstellungen", "Index-Seite", "4096", 10), 4096, INT32_MIN, INT32_MAX));
  s.pictureBlockSize = int32_t(Number(ini.Text("Einstellungen", "Bild-Block", "512", 10), 512, INT32_MIN, INT32_MAX));
  s.editorFont = ReadFontSetting(ini, "Editor");
  s.memoFont = ReadFontSetting(ini, "Memos");
  s.modemPort = ini.Text("Modem", kPortKey, "", 10);
  s.toneDialling = ini.Is("Modem", "Tonwahl", "Nein", "Ja");
  s.helpCompiler = ini.Text("Werkzeuge", "Hilfe-Compiler", "", 260);
  s.compressTool = ini.Text("Werkzeuge", "Compress", "Nein", 260);
  s.webBrowser = ini.Text("Werkzeuge", "WWW-Browser", "", 260);
  s.stationName = ini.Text("Netzwerk", "StatName", "", 12);
  s.stationNumber = int32_t(Number(ini.Text("Netzwerk", "StatNr", "0", 40), 0, INT32_MIN, INT32_MAX));
  s.networkDirectory = ini.Text("Netzwerk", "NetzVerz", "Auto", 255);
  s.secondNetworkDirectory = ini.Text("Netzwerk", "NLVerz", "", 40);
  // The clock interval must fit int16; a value such as 40000 falls back to 1.
  s.clockInterval = int16_t(Number(ini.Text("Netzwerk", "Takt", "1", 10), 1, INT16_MIN, INT16_MAX));
  s.userCompany = ini.Text("Benutzer", "Firma", "", 41);
  s.userName = ini.Text("Benutzer", "Name", "", 41);
  for (size_t i = 0; i < s.sender.size(); ++i) s.sender[i] = ini.Text("Absender", kSenderKeys[i], "", 41);
  return s;
}

void MapPortsOfSettings(const char* iniFile) {
  const TIni ini(iniFile);
  std::string keys(kPortListLength, '\0');
  // With a null key the profile call returns all key names of the section, each followed by a zero
  // byte.
  keys.resize(win::GetPrivateProfileStringA(kPortsSection, nullptr, "", keys.data(), kPortListLength, iniFile));
  // Each step moves past one key name and its end byte.
  for (size_t at = 0; at < keys.size(); at += std::strlen(keys.c_str() + at) + 1) {
    const char* port = keys.c_str() + at;
    // Each non-empty key is a port, mapped to the device text stored under it.
    if (*port) platform::MapSerialDevice(port, ini.Text(kPortsSection, port, "", kDeviceLength));
  }
}

void WriteShellSettings(const TShellSettings& s, const char* iniFile, const std::string& programName) {
  win::HKEY key;
  // If the registry key cannot be created, the private directory is skipped and the INI settings
  // are still written.
  if (win::RegCreateKeyExA(win::HKEY_CURRENT_USER, ("Software\\Quorvel\\" + programName).c_str(), &key, nullptr) ==
      win::ERROR_SUCCESS) {
    win::RegSetValueExA(key, "PrivateDir", win::REG_SZ, s.privateDirectory.data(),
                        uint32_t(s.privateDirectory.size()));
    win::RegCloseKey(key);
  }
  const TIni ini(iniFile);
  ini.Write("Tips", "BeimStart", s.showTips ? "1" : "0");
  char position[64];
  // The five fields are written in the order ParsePlacement reads them, with showState last.
  std::snprintf(position, sizeof position, "%d, %d, %d, %d, %d", s.frame.x, s.frame.y, s.frame.width, s.frame.height,
                s.frame.showState);
  ini.Write("Start", "Position", position);
  ini.Write("Start", "Setup-Verzeichnis", s.setupDirectory);
  WriteFont(ini, "Datenbankjobs", s.jobFont);
  // The flag words match the reads: "Immer" reads back as true and "Standard" as false.
  ini.Write("ADL", "Auto-Nummer", Flag(s.autoNumbering, "Immer", "Standard"));
  ini.Write("ADL", "ADL-Umschaltung", Flag(s.panelSwitching, "Immer", "Standard"));
  ini.Write("Einstellungen", "Index-Seite", std::to_string(s.indexPageSize));
  ini.Write("Einstellungen", "Bild-Block", std::to_string(s.pictureBlockSize));
  WriteFontSetting(ini, "Editor", s.editorFont);
  WriteFontSetting(ini, "Memos", s.memoFont);
  ini.Write("Modem", kPortKey, s.modemPort);
  // "Ja" is the one word the read treats as tone dialling.
  ini.Write("Modem", "Tonwahl", Flag(s.toneDialling, "Ja", "Nein"));
  ini.Write("Werkzeuge", "Hilfe-Compiler", s.helpCompiler);
  ini.Write("Werkzeuge", "Compress", s.compressTool);
  ini.Write("Werkzeuge", "WWW-Browser", s.webBrowser);
  ini.Write("Benutzer", "Firma", s.userCompany);
  ini.Write("Benutzer", "Name", s.userName);
  for (size_t i = 0; i < s.sender.size(); ++i) ini.Write("Absender", kSenderKeys[i], s.sender[i]);
}

}  // namespace shell
