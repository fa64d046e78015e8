// Pictures of a mark-up document: numbered files beside the document, paths
// relative to it, copies of pictures that have no relative path.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "markup_support.h"

using namespace reports;

namespace {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/i42a-pictures.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::create_directory(dir + "/PICS");
    std::ofstream(dir + "/PICS/LOGO.GIF") << "GIF89a-logo";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string dir;
};

TEST_F(PictureFiles, PicturesAreNamedAfterTheDocumentAndPlacedRelativeToIt) {
  kxobject::TMemStream page(0, 256);
  THTMLContext context("Kunden", &page, (dir + "/KUNDEN1.HTM").c_str(), 3);
  kxobject::TMemStream data(0, 64);
  data.WriteHuge("BMdata", 6);
  data.Seek(0);
  context.DrawPictureData({0, 0, 10, 10}, false, 1, data, "Bild");
  context.PictureCounter = 99;
  data.Seek(0);
  context.DrawPictureData({0, 0, 10, 10}, false, 5, data, "");
  context.DrawPictureFile({0, 0, 10, 10}, false, (dir + "/PICS/LOGO.GIF").c_str(), "");
  // A path with a drive has no relative form: the picture is copied.
  context.DrawPictureFile({0, 0, 10, 10}, false, ("C:" + dir + "/PICS/LOGO.GIF").c_str(), "");
  EXPECT_EQ(markuptest::Written(page),
            "<IMG ALIGN=TOP SRC=\"KUN0301.BMP\" ALT=\"Bild\">"
            "<IMG ALIGN=TOP SRC=\"KUN03100.GIF\" ALT=\"KUN03100.GIF\">"
            "<IMG ALIGN=TOP SRC=\"PICS/LOGO.GIF\" ALT=\"LOGO.GIF\">"
            "<IMG ALIGN=TOP SRC=\"KUN03101.GIF\" ALT=\"KUN03101.GIF\">");
  EXPECT_EQ(Read(dir + "/KUN0301.BMP"), "BMdata");
  EXPECT_EQ(Read(dir + "/KUN03100.GIF"), "BMdata");
  EXPECT_EQ(Read(dir + "/KUN03101.GIF"), "GIF89a-logo");
}

TEST_F(PictureFiles, ACopiedBackgroundIsNamedByItsFileName) {
  markuptest::Doc<THTMLContext> doc("Kunden", (dir + "/KUNDEN1.HTM").c_str(), 2);
  doc.context.SetBackgroundImage(("C:" + dir + "/PICS/LOGO.GIF").c_str());
  doc.context.BeginDocument();
  EXPECT_NE(doc.Text().find("<BODY BGCOLOR=\"#FFFFFF\" BACKGROUND=\"KUN0201.GIF\"><FORM"), std::string::npos)
      << doc.Text();
  EXPECT_EQ(Read(dir + "/KUN0201.GIF"), "GIF89a-logo");
}

}  // namespace
