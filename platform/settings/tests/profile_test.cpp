/*
 * Tests of the profile (.ini) and registry calls against files in a private folder. Each test's
 * fixture makes a fresh temporary folder with a qmkrun32 subfolder and points XDG_CONFIG_HOME at
 * it, so the calls under test read and write their files there, where Put and Get reach the raw
 * bytes by name. Each test writes a file or calls the functions, then compares the answers or the
 * bytes on disk. TearDown removes the folder with everything in it.
 */
#include "platform/settings/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/settings/registry.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

struct Settings : ::testing::Test {
  fs::path home;
  void SetUp() override {
    home = platform::testing::MakeTempFolder("qmk_settings");
    fs::create_directories(home / "qmkrun32");
    // The last argument 1 overwrites any value inherited from the environment, so each test sees
    // only its own folder.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }
  void Put(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte, so the CR LF pairs and the non-ASCII byte in the
    // tests reach the disk as given.
    std::ofstream(home / "qmkrun32" / name, std::ios::binary) << text;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(home / "qmkrun32" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The call answers the count it copied without the NUL, so std::string(buf, n) is the value; buf
  // holds 256 bytes, more than any size the tests pass.
  std::string Read(const char* section, const char* key, const char* def, uint32_t size = 80) {
    char buf[256];
    // The file name is lower case while the test below writes it upper case; the rows expect the
    // lookup to find it anyway.
    uint32_t n = GetPrivateProfileStringA(section, key, def, buf, size, "qmkrun32.ini");
    return std::string(buf, n);
  }
};

// The reading rules, one row per case, against one file.
TEST_F(Settings, ReadsFollowTheProfileRules) {
  // Blanks around the value, a second Position in another case, a value starting with a letter and
  // one starting with a minus sign set up the rows below.
  Put("QMKRUN32.INI",
      "[Start]\r\nPosition =  10, 20, 800  \r\nposition=second\r\n"
      "[Tips]\r\nBeimStart=0\r\nAktTip=x7\r\nMinus=-12abc\r\n"
      "[Modem]\r\nAnschlu\xdf=COM2\r\n");
  // size is the buffer length handed to the call; with 1, only the NUL fits, so the row expects an
  // empty string.
  struct Case {
    const char *section, *key, *def;
    uint32_t size;
    std::string want;
  } cases[] = {
      {"Start", "Position", "", 80, "10, 20, 800"},      // trimmed, first match wins
      {"START", "POSITION", "", 80, "10, 20, 800"},      // names ignore case
      {"Start", "Position", "", 5, "10, "},              // cut to the buffer: 4 + NUL
      {"Start", "Position", "", 1, ""},
      {"Start", "Missing", "dflt  ", 80, "dflt"},        // default without trailing blanks
      {"Start", "Missing", nullptr, 80, ""},
      {"Nowhere", "Position", "d", 80, "d"},
      {"Modem", "ANSCHLU\xdf", "", 80, "COM2"},         // cp1252 bytes pass unchanged
  };
  // The streamed names identify the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(Read(c.section, c.key, c.def, c.size), c.want) << c.section << "/" << c.key << "/" << c.size;

  // Only leading digits count: "-12abc" gives -12, "x7" gives 0 rather than the default 5, and
  // only an absent key gives the default.
  EXPECT_EQ(GetPrivateProfileIntA("Tips", "BeimStart", 1, "qmkrun32.ini"), 0);
  EXPECT_EQ(GetPrivateProfileIntA("Tips", "AktTip", 5, "qmkrun32.ini"), 0);  // no digits
  EXPECT_EQ(GetPrivateProfileIntA("Tips", "Minus", 5, "qmkrun32.ini"), -12);
  EXPECT_EQ(GetPrivateProfileIntA("Tips", "Absent", 5, "qmkrun32.ini"), 5);
}

// A null key lists the section's keys and a null section lists the sections, each name followed by
// NUL and the list by one more.
TEST_F(Settings, NullNamesListSectionsAndKeys) {
  Put("lists.ini", "[A]\r\nb=1\r\na=2\r\n[C]\r\nx=3\r\n");
  char buf[64];
  uint32_t n = GetPrivateProfileStringA("A", nullptr, "", buf, sizeof buf, "lists.ini");
  // For "b\0a\0\0", n is 4, excluding the final NUL, so n + 1 takes the whole list.
  EXPECT_EQ(std::string(buf, n + 1), std::string("b\0a\0\0", 5));  // file order
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, "lists.ini");
  EXPECT_EQ(std::string(buf, n + 1), std::string("A\0C\0\0", 5));
  // A list that does not fit is cut and ends with two NULs.
  n = GetPrivateProfileStringA("A", nullptr, "", buf, 4, "lists.ini");
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 4), std::string("b\0\0\0", 4));
}

TEST_F(Settings, WritesReachTheDiskAsCp1252WithCrLf) {
  // The file does not exist yet; the write is expected to create it.
  EXPECT_TRUE(WritePrivateProfileStringA("Start", "Position", "1, 2, 3, 4, 0", "qmkrun32.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Modem", "Anschlu\xdf", "COM1", "qmkrun32.ini"));
  std::string file = Get("qmkrun32.ini");
  // Position 0 means the first section written opens the file, and keys are written as "name =
  // value".
  EXPECT_EQ(file.find("[Start]\r\nPosition = 1, 2, 3, 4, 0\r\n"), 0u) << file;
  EXPECT_NE(file.find("[Modem]\r\nAnschlu\xdf = COM1\r\n"), std::string::npos) << file;
  // Every LF on disk must follow a CR.
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      EXPECT_EQ(file[i - 1], '\r') << "bare LF at " << i;
    }
  }
  // Replacing through another case of the name keeps one key.
  EXPECT_TRUE(WritePrivateProfileStringA("start", "POSITION", "9", "QMKRUN32.INI"));
  EXPECT_EQ(Read("Start", "Position", ""), "9");
  EXPECT_EQ(Get("qmkrun32.ini").find("1, 2"), std::string::npos);
  // A null value deletes the key, a null key the section.
  EXPECT_TRUE(WritePrivateProfileStringA("Start", "Position", nullptr, "qmkrun32.ini"));
  EXPECT_EQ(Read("Start", "Position", "gone"), "gone");
  // A null key removes the whole section, so the name "Modem" must be gone from the file.
  EXPECT_TRUE(WritePrivateProfileStringA("Modem", nullptr, nullptr, "qmkrun32.ini"));
  EXPECT_EQ(Read("Modem", "Anschlu\xdf", "gone"), "gone");
  EXPECT_EQ(Get("qmkrun32.ini").find("Modem"), std::string::npos);
}

// No WIN.INI exists, so the separator must come from somewhere other than the file; the test
// accepts either common separator, not the default "?".
TEST_F(Settings, WinIniAnswersTheLocaleSeparatorAndAnnouncesWrites) {
  char buf[8];
  GetProfileStringA("intl", "sDecimal", "?", buf, sizeof buf);
  EXPECT_TRUE(std::string(buf) == "." || std::string(buf) == ",") << buf;
  // Static, so the lambda reaches it without a capture.
  static std::string changed;
  // A WIN.INI write is expected to call the hook with the section name.
  platform::SetWinIniChangedHook([](const char* section) { changed = section; });
  EXPECT_TRUE(WriteProfileStringA("intl", "sDecimal", ","));
  EXPECT_EQ(changed, "intl");
  GetProfileStringA("INTL", "SDECIMAL", "?", buf, sizeof buf);
  EXPECT_STREQ(buf, ",");
  // Cleared before the later write, so the hook is no longer called from this test.
  platform::SetWinIniChangedHook(nullptr);
  // iDigits is absent, so the default 2 comes back.
  EXPECT_EQ(GetProfileIntA("intl", "iDigits", 2), 2);
  WriteProfileStringA("intl", "iDigits", "3");
  // A null file name reads WIN.INI, so the value written just before is seen.
  EXPECT_EQ(GetPrivateProfileIntA("intl", "iDigits", 2, nullptr), 3);  // no file name: WIN.INI
  // WIN.INI lands in the same qmkrun32 folder, in the same "key = value" CR LF form.
  EXPECT_NE(Get("WIN.INI").find("sDecimal = ,\r\n"), std::string::npos);
}

TEST_F(Settings, RegistryKeepsStringAndNumberValues) {
  HKEY key;
  uint32_t disposition = 0;
  // disposition reports that the key did not exist before.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvel\\qmkrun32", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char dir[] = "C:\\PRIVAT";
  // Stored without its NUL, as the shell writes it.
  ASSERT_EQ(RegSetValueExA(key, "PrivateDir", REG_SZ, dir, uint32_t(sizeof dir - 1)), ERROR_SUCCESS);
  uint32_t n = 42;
  ASSERT_EQ(RegSetValueExA(key, "Count", REG_DWORD, &n, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A handle closed once is no longer valid.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  HKEY again;
  // Key paths match regardless of case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\quorvel\\QMKRUN32", &again), ERROR_SUCCESS);
  char text[32];
  uint32_t type = 0, size = 3;
  // Three bytes are too few; the call fails with ERROR_MORE_DATA and sets size to what it needs,
  // sizeof dir, which counts the NUL.
  EXPECT_EQ(RegQueryValueExA(again, "PrivateDir", &type, text, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof dir);
  size = sizeof text;
  // Value names also match regardless of case.
  ASSERT_EQ(RegQueryValueExA(again, "privatedir", &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, dir);
  uint32_t value = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExA(again, "Count", &type, &value, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 42u);
  // size is still 4 from the last query; a missing name is reported before any size matters.
  EXPECT_EQ(RegQueryValueExA(again, "Absent", &type, text, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);
  HKEY missing;
  // Opening a path never created fails rather than creating it.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", &missing), ERROR_FILE_NOT_FOUND);
}

}  // namespace
