/*
 * Tests for the path functions that map the engine's names to files on disk. ResolvePath turns a
 * name in any case, with backslashes and an optional drive letter, into the spelling found on
 * disk. CreateFile reuses a file whose name differs only in case. LinkTarget follows chains of
 * symbolic links. FullPath folds "." and ".." as text. GetFileIdentity gives one identity for
 * every spelling of a file. Each test builds its files under the fixture's base_ with MakeFile and
 * checks them through Path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "files_fixture.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using platformtest::FilesTest;

class PathsTest : public FilesTest {};

TEST_F(PathsTest, ResolvesNamesWithoutRegardToCase) {
  MakeFile("Data/Kunden.dat", "kunden");
  MakeFile("Data/Sub Dir/\xC3\x9C" "bersicht.txt");  // "Übersicht.txt" on disk
  // The three Mix files differ only in case, which lets the later cases test which one a
  // case-blind lookup picks.
  MakeFile("Mix/MIX.txt");
  MakeFile("Mix/Mix.txt");
  MakeFile("Mix/mix.TXT");
  struct Case {
    std::string engineName;  // Windows-1252
    // The engine's name uses Windows-1252 and the file system uses UTF-8, so the Sub Dir case also
    // checks that a non-ASCII letter is converted before names are compared.
    std::string systemPath;  // relative to the test directory, UTF-8
  } cases[] = {
      {"DATA\\KUNDEN.DAT", "Data/Kunden.dat"},
      {"data/kunden.DAT", "Data/Kunden.dat"},
      {"Data\\Kunden.dat", "Data/Kunden.dat"},
      {"DATA\\KUNDEN.DAT.", "Data/Kunden.dat"},  // trailing dots do not count
      {"data\\SUB DIR\\\xFC" "BERSICHT.TXT", "Data/Sub Dir/\xC3\x9C" "bersicht.txt"},
      {"DATA\\Neu.dat", "Data/Neu.dat"},       // new file: name as written
      {"NEU\\Kunden.DAT", "NEU/Kunden.DAT"},   // missing directory: all as written
      {"DATA\\..\\data\\KUNDEN.DAT", "Data/../Data/Kunden.dat"},
      {"mix\\Mix.txt", "Mix/Mix.txt"},          // the exact spelling wins
      {"mix\\mix.txt", "Mix/MIX.txt"},          // else the first in byte order
      {"DATA\\", "Data/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ResolvePath(base_ + "\\" + c.engineName), Path(c.systemPath)) << c.engineName;
    // A leading drive letter must give the same result as the name without one.
    EXPECT_EQ(platform::ResolvePath("C:" + base_ + "\\" + c.engineName), Path(c.systemPath)) << c.engineName;
  }
  // Reading through a lower-case drive letter and an all-capitals name still reaches the file that
  // MakeFile wrote.
  EXPECT_EQ(ReadAll("c:" + base_ + "\\DATA\\KUNDEN.DAT"), "kunden");
}

TEST_F(PathsTest, CreateUsesTheExistingFileOfAnyCase) {
  MakeFile("Data/Kunden.dat", "old contents");
  platform::FileHandle handle;
  // Creating through a name in another case empties the existing Data/Kunden.dat, as the zero size
  // checked below shows, and makes no second file.
  ASSERT_EQ(platform::CreateFile(Path("DATA/KUNDEN.DAT"), 66, handle), 0);
  platform::CloseFile(handle);
  ASSERT_EQ(platform::CreateFile(Path("DATA/Neu.DAT"), 66, handle), 0);
  platform::CloseFile(handle);
  EXPECT_EQ(std::filesystem::file_size(Path("Data/Kunden.dat")), 0u);
  // No directory named DATA may appear; a new file lands in the existing Data directory under the
  // file name as written.
  EXPECT_FALSE(std::filesystem::exists(Path("DATA")));
  EXPECT_TRUE(std::filesystem::exists(Path("Data/Neu.DAT")));
}

// A name's chain of links ends at the file that is written; a name that is
// no link, a chain that loops and a missing file answer as expected.
TEST_F(PathsTest, LinkTargetFollowsTheChainOfLinks) {
  namespace fs = std::filesystem;
  MakeFile("Echt/\xC3\x9C" "bersicht.qpj", "x");  // "Übersicht.qpj" on disk
  fs::create_directories(Path("Links"));
  // This link's target is relative to Links, while fehlt points at a missing file by full path and
  // schleife points at itself.
  fs::create_symlink("../Echt/\xC3\x9C" "bersicht.qpj", Path("Links/eins.qpj"));
  fs::create_symlink("eins.qpj", Path("Links/zwei.qpj"));
  fs::create_symlink(Path("Echt/neu.qpj"), Path("Links/fehlt.qpj"));
  fs::create_symlink("schleife.qpj", Path("Links/schleife.qpj"));
  struct Case {
    // A relative target is joined to the link's directory without folding "..", and the result
    // uses forward slashes even when the name given used backslashes and capitals.
    std::string name, expected;  // Windows-1252
  } cases[] = {
      {base_ + "/Links/eins.qpj", base_ + "/Links/../Echt/\xDC" "bersicht.qpj"},
      {base_ + "\\LINKS\\ZWEI.QPJ", base_ + "/Links/../Echt/\xDC" "bersicht.qpj"},
      {base_ + "/Links/fehlt.qpj", base_ + "/Echt/neu.qpj"},
      {base_ + "/Echt/\xDC" "bersicht.qpj", base_ + "/Echt/\xDC" "bersicht.qpj"},
      {base_ + "/Links/keiner.qpj", base_ + "/Links/keiner.qpj"},
      {base_ + "/Links/schleife.qpj", base_ + "/Links/schleife.qpj"},
  };
  // A name that is not a link comes back unchanged, and so does a link that loops.
  for (const Case& c : cases) EXPECT_EQ(platform::LinkTarget(c.name), c.expected) << c.name;
}

TEST_F(PathsTest, FullPathFoldsDotsWithoutTouchingTheDisk) {
  // The expected relative results join cwd directly to the name, so CurrentDirectory must end with
  // a separator.
  std::string cwd = platform::CurrentDirectory();
  struct Case {
    std::string name, full;
  } cases[] = {
      {"C:\\Kunden\\.\\Alt\\..\\K.DAT", "/Kunden/K.DAT"},
      {"\\..\\x", "/x"},
      {"/a//b/", "/a/b/"},
      {"sub\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\f", "/f"},
      {"Sub\\K\xFC.dat", cwd + "Sub/K\xFC.dat"},
      {"c:K.DAT", cwd + "K.DAT"},
  };
  // The drive letter is dropped and a trailing slash is kept; a non-ASCII byte passes through
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(platform::FullPath(c.name), c.full) << c.name;
}

TEST_F(PathsTest, IdentityIsTheSameForEverySpelling) {
  MakeFile("Data/Kunden.dat");
  MakeFile("Data/Artikel.dat");
  platform::FileIdentity a, b, c;
  ASSERT_TRUE(platform::GetFileIdentity(Path("Data/Kunden.dat"), a));
  ASSERT_TRUE(platform::GetFileIdentity("C:" + base_ + "\\DATA\\.\\kunden.DAT", b));
  ASSERT_TRUE(platform::GetFileIdentity(Path("Data/Artikel.dat"), c));
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  // A missing file makes GetFileIdentity answer false.
  EXPECT_FALSE(platform::GetFileIdentity(Path("Data/None.dat"), c));
}

}  // namespace
