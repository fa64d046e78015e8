// The user settings read from and written to the INI file: a table of files
// and what they give, the font texts, and the round trip with the registry
// value.
#include "runtime/services/inisettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/settings/registry.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The INI file name that every test reads and writes, always inside home/qmkrun32.
constexpr const char* kIni = "qmkrun32.ini";
// The screen that ReadShellSettings and FramePlacementOn place the frame on; with it, the default
// placement in the cases below is {0, 0, 1024, 691, 0}.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// Each test gets a fresh temporary folder, which becomes the config home, so the settings file
// lives in home/qmkrun32; TearDown removes the whole folder.
struct IniSettingsTest : ::testing::Test {
  fs::path home;
  void SetUp() override {
    home = platform::testing::MakeTempFolder("qmk_ini");
    fs::create_directories(home / "qmkrun32");
    // Overwrites any existing value, so reads and writes in this test go to the temporary folder
    // and not to the user's own settings.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }
  // Writes in binary mode so that the "\r\n" line ends in the case texts reach the file unchanged.
  void WriteFile(const std::string& text) const {
    std::ofstream(home / "qmkrun32" / kIni, std::ios::binary) << text;
  }
  std::string ReadFile(const char* name) const {
    std::ifstream in(home / "qmkrun32" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

struct Case {
  const char* name;
  // A null file makes the loop below remove the INI file and write nothing, so the defaults are
  // read.
  const char* file;  // null: no file at all
  std::function<void(const shell::TShellSettings&)> check;
};

TEST_F(IniSettingsTest, FilesAndWhatTheyGive) {
  using shell::TFramePlacement;
  const Case cases[] = {
      {"no file", nullptr,
       [](const shell::TShellSettings& s) {
         EXPECT_EQ(shell::FramePlacementOn(s.frame, kScreenWidth, kScreenHeight),
                   (TFramePlacement{0, 0, 1024, 691, 0}));
         EXPECT_STREQ(s.jobFont.lfFaceName, "Courier New");
         EXPECT_EQ(s.jobFont.lfHeight, 120);
         EXPECT_EQ(s.jobFont.lfPitchAndFamily, shell::kModernFamily);
         EXPECT_EQ(s.jobFont.lfWeight, 400);
         EXPECT_STREQ(s.editorFont.font.lfFaceName, "Arial");
         EXPECT_EQ(s.editorFont.font.lfHeight, 12);
         EXPECT_EQ(s.editorFont.tabWidth, 2);
         EXPECT_TRUE(s.showTips && s.autoNumbering && s.panelSwitching);
         EXPECT_FALSE(s.toneDialling);
         EXPECT_EQ(s.indexPageSize, 4096);
         EXPECT_EQ(s.pictureBlockSize, 512);
         EXPECT_EQ(s.stationNumber, 0);
         EXPECT_EQ(s.clockInterval, 1);
         EXPECT_EQ(s.networkDirectory, "Auto");
         EXPECT_EQ(s.compressTool, "Nein");
         EXPECT_EQ(s.setupDirectory, "");
       }},
      {"five numbers: maximized", "[Start]\r\nPosition=10, 20, 800, 600, 2\r\n",
       [](const shell::TShellSettings& s) { EXPECT_EQ(s.frame, (TFramePlacement{10, 20, 800, 600, 2})); }},
      {"three numbers: zeros and the default place", "[Start]\r\nPosition=-5, 20, 800\r\n",
       [](const shell::TShellSettings& s) {
         // Three numbers are not a placement: the frame reads as all zeros, and FramePlacementOn
         // turns that into the same default as having no file.
         EXPECT_EQ(s.frame, (TFramePlacement{0, 0, 0, 0, 0}));
         EXPECT_EQ(shell::FramePlacementOn(s.frame, kScreenWidth, kScreenHeight),
                   (TFramePlacement{0, 0, 1024, 691, 0}));
       }},
      {"off the screen and negative sizes", "[Start]\r\nPosition=2000, -3, -1, -1\r\n",
       [](const shell::TShellSettings& s) { EXPECT_EQ(s.frame, (TFramePlacement{0, 0, 1024, 768, 0})); }},
      {"tab widths 51 and 50", "[Editor]\r\nTab-Weite=51\r\n[Memos]\r\nTab-Weite=50\r\nSchriftart=\r\n",
       [](const shell::TShellSettings& s) {
         // A tab width of 51 is refused and the default of 2 stays, while 50 is accepted, so 50 is
         // the highest width allowed.
         EXPECT_EQ(s.editorFont.tabWidth, 2);
         EXPECT_EQ(s.memoFont.tabWidth, 50);
         EXPECT_EQ(s.memoFont.font.lfHeight, 0);  // an empty font text: no font
       }},
      {"numbers that do not parse",
       "[Einstellungen]\r\nIndex-Seite=abc\r\nBild-Block= 1024 \r\n"
       "[Netzwerk]\r\nStatNr=12x\r\nTakt=70000\r\n"
       "[Start]\r\nSetup-Verzeichnis=C:\\SETUP\r\n[Tips]\r\nBeimStart=0\r\n",
       [](const shell::TShellSettings& s) {
         // Each value that fails to parse keeps its default: "abc" keeps 4096 and "12x" keeps 0. "
         // 1024 " parses despite its blanks, and 70000 is rejected as too large.
         EXPECT_FALSE(s.showTips);
         EXPECT_EQ(s.indexPageSize, 4096);
         EXPECT_EQ(s.pictureBlockSize, 1024);
         EXPECT_EQ(s.stationNumber, 0);
         EXPECT_EQ(s.clockInterval, 1);  // beyond 16 bits
         EXPECT_EQ(s.setupDirectory, "C:\\SETUP");
       }},
      {"words without regard to case", "[ADL]\r\nAuto-Nummer=immer\r\nADL-Umschaltung=Standard\r\n"
                                        "[Modem]\r\nTonwahl=JA\r\nAnschlu\xdf=COM2\r\n[Netzwerk]\r\nTakt=5\r\n",
       [](const shell::TShellSettings& s) {
         // "immer", "Standard" and "JA" are matched without regard to case. The key "Anschlu\xdf"
         // is given in the same single-byte encoding that the reader expects.
         EXPECT_TRUE(s.autoNumbering);
         EXPECT_FALSE(s.panelSwitching);
         EXPECT_TRUE(s.toneDialling);
         EXPECT_EQ(s.modemPort, "COM2");
         EXPECT_EQ(s.clockInterval, 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's file first, so a case with no file really reads no file.
    fs::remove(home / "qmkrun32" / kIni);
    if (c.file) WriteFile(c.file);
    c.check(shell::ReadShellSettings(kIni, kScreenWidth, kScreenHeight));
  }
}

// Font texts have the form "face, height[, Mono]". "Mono" sets family 0x30, while any other third
// word gives 0 and is dropped when the text is written. A missing height becomes 12. The face is
// cut to 31 characters and then trimmed: 28 letters plus 6 blanks are cut to 28 letters plus 3
// blanks, and the trim leaves the 28 letters.
TEST_F(IniSettingsTest, FontTexts) {
  struct Font {
    const char* text;
    const char* face;
    int32_t height;
    uint8_t family;
    const char* written;  // null: not written
  };
  const Font fonts[] = {
      {"Courier New, 120, Mono", "Courier New", 120, 0x30, "Courier New, 120, Mono"},
      {"Arial", "Arial", 12, 0, "Arial, 12"},
      {" Lucida ,  9 , mono ", "Lucida", 9, 0x30, "Lucida, 9, Mono"},
      {"Times, 10, Serif", "Times", 10, 0, "Times, 10"},
      {"A very long face name that does not fit, 8", "A very long face name that does", 8, 0, nullptr},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ12      34, 8", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12", 8, 0,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ12, 8"},  // cut among blanks
      {"", "", 0, 0, nullptr},
  };
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.text);
    const win::LOGFONT font = shell::ParseFontText(f.text);
    EXPECT_STREQ(font.lfFaceName, f.face);
    EXPECT_EQ(font.lfHeight, f.height);
    EXPECT_EQ(font.lfPitchAndFamily, f.family);
    // Only rows with a written text are checked for the round trip back through FontText.
    if (f.written) {
      EXPECT_EQ(shell::FontText(font), f.written);
    }
  }
}

// Writes a settings object and reads it back. Fields that are left empty or are never written come
// back as their defaults.
TEST_F(IniSettingsTest, WrittenSettingsReadBackAndTheRegistryGetsThePrivateFolder) {
  shell::TShellSettings s;
  s.frame = {10, 20, 800, 600, 2};
  s.showTips = false;
  s.autoNumbering = false;
  s.toneDialling = true;
  s.modemPort = "COM3";
  s.indexPageSize = 2048;
  s.jobFont = shell::ParseFontText("Courier New, 100");
  s.memoFont.tabWidth = 50;
  s.memoFont.font = shell::ParseFontText("Courier, 10, Mono");
  // With the key left out of the file, the reader falls back to the Arial default, as checked
  // below.
  s.editorFont.font = {};  // no font: "Schriftart" stays out
  s.sender[7] = "M\xfcnchen";
  s.stationNumber = 77;  // never written
  s.privateDirectory = "C:\\PRIVAT";
  // The third argument names the program. The registry key opened below is derived from it, and
  // the private folder is stored there instead of in the INI file.
  shell::WriteShellSettings(s, kIni, "qmkrun32");

  const shell::TShellSettings r = shell::ReadShellSettings(kIni, kScreenWidth, kScreenHeight);
  EXPECT_EQ(r.frame, s.frame);
  EXPECT_FALSE(r.showTips);
  EXPECT_FALSE(r.autoNumbering);
  EXPECT_TRUE(r.toneDialling);
  EXPECT_EQ(r.modemPort, "COM3");
  EXPECT_EQ(r.indexPageSize, 2048);
  EXPECT_EQ(shell::FontText(r.jobFont), "Courier New, 100");
  EXPECT_EQ(r.memoFont.tabWidth, 50);
  EXPECT_EQ(shell::FontText(r.memoFont.font), "Courier, 10, Mono");
  EXPECT_STREQ(r.editorFont.font.lfFaceName, "Arial");  // the default again
  EXPECT_EQ(r.sender[7], "M\xfcnchen");
  EXPECT_EQ(r.stationNumber, 0);

  // The sections in their order; the network ones are only read.
  const std::string file = ReadFile(kIni);
  // Each search starts where the previous section was found, so the sections must appear in
  // exactly this order.
  size_t at = 0;
  for (const char* section : {"[Tips]", "[Start]", "[Datenbankjobs]", "[ADL]", "[Einstellungen]", "[Editor]",
                              "[Memos]", "[Modem]", "[Werkzeuge]", "[Benutzer]", "[Absender]"}) {
    const size_t found = file.find(section, at);
    ASSERT_NE(found, std::string::npos) << section;
    at = found;
  }
  EXPECT_EQ(file.find("[Netzwerk]"), std::string::npos);

  win::HKEY key;
  ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\Quorvel\\qmkrun32", &key), win::ERROR_SUCCESS);
  char value[32] = {};
  uint32_t type = 0, size = sizeof value;
  EXPECT_EQ(win::RegQueryValueExA(key, "PrivateDir", &type, value, &size), win::ERROR_SUCCESS);
  EXPECT_EQ(type, win::REG_SZ);
  EXPECT_STREQ(value, "C:\\PRIVAT");
  EXPECT_EQ(size, std::strlen("C:\\PRIVAT") + 1);  // the stored text and the NUL the query adds
  win::RegCloseKey(key);
}

// The INI name is the program's base name with ".ini"; a dot in a folder name is ignored.
// ProgramNameOf accepts backslash paths and keeps the original case.
TEST_F(IniSettingsTest, NamesFromTheProgramPath) {
  EXPECT_EQ(shell::IniFileNameOf("/opt/qmk/qmkrun32"), "qmkrun32.ini");
  EXPECT_EQ(shell::IniFileNameOf("/opt/qmk.d/Kunden.exe"), "Kunden.ini");
  EXPECT_EQ(shell::ProgramNameOf("C:\\QMK\\QMKRUN32.EXE"), "QMKRUN32");
}

}  // namespace
