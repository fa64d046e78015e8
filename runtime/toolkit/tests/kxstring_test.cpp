/*
 * Checks the kxstring helpers for C texts: bounded copies whose limit counts characters without
 * the terminator, and heap texts where an empty result is nullptr. It also covers case folding
 * that includes umlauts, searching outside quotes, key/value, token and CR-LF line splitting, and
 * converting between absolute and relative DOS-style paths and link paths. Inputs sit in writable
 * arrays because several helpers take char*. The tests check the returned value and, where it
 * matters, that the caller's buffers come back as they were.
 */
#include "runtime/toolkit/kxstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kxstring;

namespace {

TEST(KxString, BoundedCopiesAndHeapTexts) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // A limit of 3 copies ABC and puts the terminator at index 3. Byte 4 keeps its '#'.
  StrLCopy(buf, "ABCDE", 3);
  EXPECT_EQ(std::string(buf, 5), std::string("ABC\0#", 5));
  std::memset(buf, '#', sizeof buf);
  StrLCopy(buf, "AB", 3);  // NUL-padded up to m
  EXPECT_EQ(std::string(buf, 5), std::string("AB\0\0#", 5));
  // The limit covers the whole text, so "AB" gains only the C.
  StrLCat(buf, "CDEF", 3);
  EXPECT_STREQ(buf, "ABC");
  StrLCopyOrEmpty(buf, nullptr, 7);
  EXPECT_STREQ(buf, "");
  StrLCatOrEmpty(buf, nullptr, 7);
  EXPECT_STREQ(buf, "");

  // An empty text and a null one both give nullptr, as does a length of 0.
  EXPECT_EQ(StrDup(""), nullptr);
  EXPECT_EQ(StrDup(nullptr), nullptr);
  EXPECT_EQ(StrNDup("abc", 0), nullptr);
  char* two = StrNDup("abc", 2);
  EXPECT_STREQ(two, "ab");
  // The source lies inside the very buffer being replaced, and the copy must still come out right.
  StrReplaceDup(two, two + 1);  // from its own text
  EXPECT_STREQ(two, "b");
  StrFree(two);
  EXPECT_TRUE(IsEmptyStr(nullptr));
  EXPECT_TRUE(IsEmptyStr(""));

  char path[] = "C:\\A\\B";
  EXPECT_EQ(StrRScan(path, '\\'), path + 4);
  // Searching for '\0' finds the terminator, at index 6.
  EXPECT_EQ(StrRScan(path, '\0'), path + 6);
  EXPECT_EQ(StrRScan(path, 'x'), nullptr);
}

TEST(KxString, TrimmingAndGermanCase) {
  char s[] = "  a b  ";
  TrimLeft(s);
  EXPECT_STREQ(s, "a b  ");
  // TrimRight answers the new end of the text, index 3.
  EXPECT_EQ(TrimRight(s), s + 3);
  EXPECT_STREQ(s, "a b");

  char german[] = "stra\xdf" "e \xe4\xf6\xfc \xe9";
  // It answers 12, the length of the text. Letters a-z and the three umlauts become upper case,
  // while \xdf and \xe9 stay as they are.
  EXPECT_EQ(StrUpperGerman(german), 12);
  EXPECT_STREQ(german, "STRA\xdf" "E \xc4\xd6\xdc \xe9");  // ß and é stay
  // A null text counts as equal to an empty one.
  EXPECT_TRUE(StrEqualNoCase(nullptr, ""));
  EXPECT_TRUE(StrEqualNoCase("M\xfcller", "M\xdcLLER"));
  // Being a prefix is not enough: the lengths must match.
  EXPECT_FALSE(StrEqualNoCase("ab", "abc"));
  EXPECT_FALSE(StrEqualNoCase("", "a"));
}

TEST(KxString, StringClassAppendsItsOwnText) {
  TKxString s("abc");
  EXPECT_EQ(s.Length(), 3);
  // The argument points into the buffer that Append enlarges, so the text has to be read before
  // the old buffer goes.
  s.Append(s.CStr());  // grows while reading its own buffer
  EXPECT_STREQ(s.CStr(), "abcabc");
  s.Assign(s.CStr() + 2, 2);
  EXPECT_STREQ(s.CStr(), "ca");
  // A null source with length -1 leaves the content unchanged.
  s.Assign(nullptr, -1);
  EXPECT_STREQ(s.CStr(), "ca");
  s.Attach(StrDup("own"));
  // Attach takes over the StrDup buffer, so the capacity is 3 characters plus the terminator.
  EXPECT_EQ(s.Capacity(), 4);
  s.Clear();
  EXPECT_STREQ(s.CStr(), "");
  TKxString none(nullptr);
  EXPECT_EQ(none.Length(), 0);
}

TEST(KxString, PatternsOutsideQuotes) {
  struct Case {
    const char* s;
    const char* pattern;
    int at;  // -1: not found
  } cases[] = {
      {"x = 'a=b' = c", "=", 2},
      {"'a=b' = c", "=", 6},
      {"\"a'=\" = c", "=", 6},  // a single quote inside double quotes
      {"aab", "ab", 1},         // the match restarts on the second a
      {"abab", "bab", 1},
      {"'ab' ab", "ab", 5},
      {"abc", "", -1},
      {"'x=y'", "=", -1},
  };
  // A span in quotes is skipped: in "'a=b' = c" the '=' at 2 is inside the quotes, so the one at 6
  // is found. A single quote inside double quotes opens no span, and an empty pattern finds
  // nothing.
  for (const auto& c : cases) {
    const char* p = StrPosOutsideQuotes(c.s, c.pattern);
    EXPECT_EQ(p ? int(p - c.s) : -1, c.at) << c.s << " / " << c.pattern;
  }
}

TEST(KxString, ReplaceAndKeyValue) {
  char s[16] = "a-b-c";
  // Replacing '-' by "+++" gives "a+++b-c", 7 characters, which the limit of 6 cuts to "a+++b-".
  EXPECT_TRUE(StrReplaceFirst(s, "-", "+++", 6));
  EXPECT_STREQ(s, "a+++b-");  // cut to 6
  EXPECT_FALSE(StrReplaceFirst(s, "x", "y", 15));

  struct Case {
    const char* line;
    bool ok;
    const char* key;
    const char* value;
  } cases[] = {
      {"Name = Wert ", true, "Name", "Wert"},
      {"a==  = b c  ", true, "a", "b c"},  // further equals signs skipped
      {"  =x", true, " ", "x"},             // the key keeps its first character
      {"no pair", false, "", ""},
  };
  // The key and the value lose their outer spaces, and the '=' signs and spaces after the first
  // '=' are skipped. A key of spaces keeps its first space, and a line without '=' fails and
  // leaves both outputs empty.
  for (const auto& c : cases) {
    char key[8] = "", value[8] = "";
    EXPECT_EQ(SplitKeyValue(c.line, key, 7, value, 7), c.ok) << c.line;
    EXPECT_STREQ(key, c.key) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

TEST(KxString, Tokens) {
  // Empty fields count too: "a;b;;c" has 4 tokens, while an empty text has none.
  EXPECT_EQ(CountTokens("a;b;;c", ';'), 4);
  EXPECT_EQ(CountTokens("", ';'), 0);
  char field[4];
  struct Case {
    int index;
    bool ok;
    const char* field;
  } cases[] = {{0, true, "a"}, {2, true, ""}, {3, true, "c"}, {4, false, ""}, {-1, false, ""}};
  for (const auto& c : cases) {
    std::strcpy(field, "zz");
    // Index 2 is the empty field between the two ';'. Indexes 4 and -1 fail and clear the field to
    // "".
    EXPECT_EQ(GetToken("a;b;;c", ';', c.index, field, 3), c.ok) << c.index;
    EXPECT_STREQ(field, c.field) << c.index;
  }
  // The field is cut at the limit of 3 characters.
  GetToken("abcdef;g", ';', 0, field, 3);
  EXPECT_STREQ(field, "abc");
  // Only the field's length is compared, so "ABX" matches the 2-character field "AB", while "C"
  // misses "CD".
  EXPECT_EQ(FindToken("AB;CD", ';', "ABX"), 0);  // the field's length decides
  EXPECT_EQ(FindToken("AB;CD", ';', "CD"), 1);
  EXPECT_EQ(FindToken("AB;CD", ';', "C"), -1);

  char list[] = "x;y;z";
  std::vector<std::string> seen;
  auto collect = [](char* f, void* arg) { static_cast<std::vector<std::string>*>(arg)->push_back(f); };
  // Each token is passed cut out in place, and the delimiters are put back afterwards.
  ForEachToken(list, ';', collect, &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_STREQ(list, "x;y;z");  // delimiters restored
  seen.clear();
  // Only tokens followed by a delimiter count, so "z" at the end is left out.
  ForEachTerminatedToken(list, ';', collect, &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
}

TEST(KxString, Lines) {
  char dest[32] = "0";
  // The lines are appended after the "0" already in dest.
  DelimitedToLines(dest, "a|b|c", 31, '|');
  EXPECT_STREQ(dest, "0a\r\nb\r\nc");
  char* lines = CharToLineBreaks("a|b", '|');
  EXPECT_STREQ(lines, "a\r\nb");
  StrFree(lines);
  EXPECT_EQ(CharToLineBreaks(nullptr, '|'), nullptr);
  // Here dest is overwritten, not appended to.
  LineBreaksToChar(dest, "a\r\nb", 31, '|');
  EXPECT_STREQ(dest, "a|b");
  EXPECT_EQ(CountLines("a\r\nb"), 2);
  // An empty text still counts as one line.
  EXPECT_EQ(CountLines(""), 1);
  char line[8];
  EXPECT_TRUE(GetLine("one\r\ntwo\r\n", 1, line, 7));
  EXPECT_STREQ(line, "two");
  // The closing CR-LF makes an empty line at index 2. Index 3 does not exist.
  EXPECT_TRUE(GetLine("one\r\ntwo\r\n", 2, line, 7));
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(GetLine("one\r\ntwo\r\n", 3, line, 7));
  EXPECT_EQ(FindLine("one\r\ntwo\r\nthree", "three"), 2);
  // Only whole lines match, so "tw" is not found.
  EXPECT_EQ(FindLine("one\r\ntwo", "tw"), -1);
}

TEST(KxString, PathPartsAndChars) {
  char d[32];
  // The directory part keeps its closing backslash, and the DirName form drops only the extension.
  EXPECT_STREQ(GetDriveDir(d, "C:\\A\\B\\P.PRJ", 31), "C:\\A\\B\\");
  EXPECT_STREQ(GetDriveDirName(d, "C:\\A\\B\\P.PRJ", 31), "C:\\A\\B\\P");
  EXPECT_STREQ(GetNameExt(d, "C:\\A\\B\\P.PRJ", 31), "P.PRJ");
  EXPECT_STREQ(GetNameExt(d, "C:P.PRJ", 31), "P.PRJ");
  // The dot in "dir.x" belongs to the folder, not to an extension.
  EXPECT_STREQ(GetDriveDirName(d, "dir.x/name", 31), "dir.x/name");
  char dir[8] = "C:\\A";
  EXPECT_STREQ(AddBackslash(dir, 7), "C:\\A\\");
  // A second call does not add another backslash.
  EXPECT_STREQ(AddBackslash(dir, 7), "C:\\A\\");
  // 1 means every character is allowed, -2 comes from the space and 0 from '*'.
  EXPECT_EQ(CheckPathChars("C:\\X_1-a.b/c"), 1);
  EXPECT_EQ(CheckPathChars("ab c"), -2);
  EXPECT_EQ(CheckPathChars("*"), 0);
  EXPECT_FALSE(IsPathChar('\xe4'));
  char hex[3];
  // 0xA7 gives upper-case digits, and a value of 16 has no digit, so HexDigit answers '\0'.
  EXPECT_STREQ(ByteToHex(0xA7, hex), "A7");
  EXPECT_EQ(HexDigit(16), '\0');
  char scrambled[] = "Hallo!?";
  // Applying it twice gives back the original text.
  SwapInvertBytes(scrambled);
  EXPECT_NE(std::string(scrambled), "Hallo!?");
  SwapInvertBytes(scrambled);
  EXPECT_STREQ(scrambled, "Hallo!?");
}

TEST(KxString, AbsoluteAndRelativePaths) {
  struct Case {
    const char* path;
    const char* base;
    int result;
    const char* absolute;
  } cases[] = {
      {"..\\X\\F.DAT", "C:\\A\\B\\P.PRJ", 0, "C:\\A\\X\\F.DAT"},
      {"..\\..\\X", "C:\\A\\B\\P.PRJ", 0, "C:\\X"},
      {"..\\..\\..\\X", "C:\\A\\B\\P.PRJ", -2, ""},
      {"f.dat", "c:\\a\\b\\p.prj", 0, "C:\\A\\B\\F.DAT"},  // upper-cased
      {"\\X\\Y", "D:\\A\\P.PRJ", 0, "D:\\X\\Y"},           // gets the base's drive
      {"E:\\Q", "C:\\A\\P.PRJ", 0, "E:\\Q"},                // a drive path unchanged
      {"../X/F.DAT", "C:/A/B/P.PRJ", 0, "C:/A\\X/F.DAT"},  // "/" separates too
      // Paths from the system's root keep their case and get no drive.
      {"/home/Anna/Kunden.dat", "C:\\A\\P.PRJ", 0, "/home/Anna/Kunden.dat"},
      {"/srv/Daten/K.dat", "/home/Anna/Projekt/P.PRJ", 0, "/srv/Daten/K.dat"},
      {"kunden.dat", "/home/Anna/Projekt/P.PRJ", 0, "/home/Anna/Projekt\\KUNDEN.DAT"},
      {"..\\Daten\\k.dat", "/home/Anna/Projekt/P.PRJ", 0, "/home/Anna\\DATEN\\K.DAT"},
      {"\\DATEN\\K.DAT", "/home/Anna/P.PRJ", 0, "\\DATEN\\K.DAT"},  // no drive to add
      {"\\X", "AB\\P.PRJ", 0, "\\X"},                                // a relative base: none either
      {"..\\..\\..\\X", "/home/P.PRJ", -2, ""},
  };
  // Climbing above the root fails with -2. Results under a drive are upper-cased, a path from the
  // root takes the base's drive, a drive path stays as it is, and joined parts use '\\'.
  for (const auto& c : cases) {
    char path[64], base[64], dest[64] = "";
    std::strcpy(path, c.path);
    std::strcpy(base, c.base);
    EXPECT_EQ(MakeAbsolutePath(dest, path, base, 63), c.result) << c.path;
    if (c.result == 0) {
      EXPECT_STREQ(dest, c.absolute) << c.path;
    }
  }
  char path[] = "x", dest[8] = "keep";
  // A null base fails with -1.
  EXPECT_EQ(MakeAbsolutePath(dest, path, nullptr, 7), -1);
  // The caller's texts: a path from the root and such a base stay as written.
  char rooted[] = "/home/Anna/K.dat", rootedBase[] = "/home/Anna/P.prj", out[64];
  // Neither buffer passed in is changed, even though both are char*.
  ASSERT_EQ(MakeAbsolutePath(out, rooted, rootedBase, 63), 0);
  EXPECT_STREQ(rooted, "/home/Anna/K.dat");
  char relative[] = "k.dat";
  ASSERT_EQ(MakeAbsolutePath(out, relative, rootedBase, 63), 0);
  EXPECT_STREQ(rootedBase, "/home/Anna/P.prj");
  EXPECT_STREQ(out, "/home/Anna\\K.DAT");
  char shortDest[4];
  char p2[] = "\\LONG\\NAME", b2[] = "C:\\A\\P.PRJ";
  // With a limit of 3 only "C:\\" fits.
  EXPECT_EQ(MakeAbsolutePath(shortDest, p2, b2, 3), 0);
  EXPECT_STREQ(shortDest, "C:\\");

  struct RelCase {
    const char* path;
    const char* base;
    const char* relative;
  } rel[] = {
      {"C:\\A\\X\\F.DAT", "C:\\A\\B\\P.PRJ", "..\\X\\F.DAT"},
      {"C:\\A\\BX\\F.DAT", "C:\\A\\B\\P.PRJ", "..\\BX\\F.DAT"},  // a common prefix inside a name
      {"c:\\a\\b\\f.dat", "C:\\A\\B\\P.PRJ", "F.DAT"},
      {"C:\\X", "C:\\A\\B\\P.PRJ", "..\\..\\X"},
      {"D:\\X\\F.DAT", "C:\\A\\P.PRJ", "D:\\X\\F.DAT"},
      {"C:\\A\\", "C:\\A\\P.PRJ", ""},
  };
  // Folders are compared whole, so "BX" is not taken as "B". A path on another drive stays
  // absolute, and the base's own folder gives "".
  for (const auto& c : rel) {
    char p[64], b[64], d[64] = "unchanged";
    std::strcpy(p, c.path);
    std::strcpy(b, c.base);
    MakeRelativePath(d, p, b, 63);
    EXPECT_STREQ(d, c.relative) << c.path;
    // And back, for the paths on the base's drive.
    if (c.relative[0] && c.relative[1] != ':') {
      char abs[64];
      std::strcpy(b, c.base);
      ASSERT_EQ(MakeAbsolutePath(abs, d, b, 63), 0);
      std::string want = c.path;
      for (char& ch : want) ch = char(std::toupper(uint8_t(ch)));
      EXPECT_EQ(std::string(abs), want);
    }
  }
  char p3[] = "C:\\X", d3[8] = "same";
  // Without a base, dest is left as it was.
  MakeRelativePath(d3, p3, nullptr, 7);
  EXPECT_STREQ(d3, "same");
}

// The names of linked files keep their case and are written with "/"; two
// folders that differ only in case are different folders. Names stored in
// the upper-case DOS form of earlier builds still come out whole.
TEST(KxString, LinkPathsKeepTheirCase) {
  struct Case {
    const char* path;
    const char* base;
    const char* relative;
  } cases[] = {
      {"/tmp/x/files/Test.jpg", "/tmp/y/data/", "../../x/files/Test.jpg"},
      {"/tmp/y/data/Bilder/Haus.gif", "/tmp/y/data\\", "Bilder/Haus.gif"},  // separators alike
      {"/tmp/Y/data/a.bmp", "/tmp/y/data/", "../../Y/data/a.bmp"},             // case tells folders apart
      {"/tmp/y/data\\sub\\B.bmp", "/tmp/y/data/", "sub/B.bmp"},              // "\\" of a copied file
      {"C:\\Bilder\\Haus.gif", "/tmp/y/data/", "C:/Bilder/Haus.gif"},         // nothing in common
  };
  // Link paths keep their case, are written with '/', and treat '\\' as a separator. Folders are
  // compared with case, so "Y" and "y" differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char relative[64] = "", absolute[64] = "";
    MakeRelativeLinkPath(relative, c.path, c.base, 63);
    EXPECT_STREQ(relative, c.relative);
    ASSERT_EQ(MakeAbsoluteLinkPath(absolute, relative, c.base, 63), 0);
    EXPECT_EQ(std::string(absolute), ShownPath(c.path));
  }
  const struct {
    const char* name;
    const char* absolute;
  } stored[] = {
      {"..\\..\\X\\FILES\\TEST.JPG", "/tmp/X/FILES/TEST.JPG"},
      {"BILDER\\HAUS.GIF", "/tmp/y/data/BILDER/HAUS.GIF"},
      {"/srv/Bilder/Haus.gif", "/srv/Bilder/Haus.gif"},
  };
  // Stored names with '\\' are resolved against the base with '/' and keep their case:
  // "..\\..\\X\\FILES\\TEST.JPG" from "/tmp/y/data/" becomes "/tmp/X/FILES/TEST.JPG".
  for (const auto& c : stored) {
    char absolute[64] = "";
    ASSERT_EQ(MakeAbsoluteLinkPath(absolute, c.name, "/tmp/y/data/", 63), 0);
    EXPECT_STREQ(absolute, c.absolute) << c.name;
  }
  char absolute[8] = "same";
  // A null base answers -1. From "/tmp/P.PRJ" three ".." climb past the root, which answers -2.
  EXPECT_EQ(MakeAbsoluteLinkPath(absolute, "x", nullptr, 7), -1);
  EXPECT_EQ(MakeAbsoluteLinkPath(absolute, "../../../x", "/tmp/P.PRJ", 7), -2);
}

}  // namespace
