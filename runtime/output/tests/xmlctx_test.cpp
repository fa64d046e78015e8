// Pictures of a mark-up document: numbered files beside the document, paths
// relative to it, copies of pictures that have no relative path.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "markup_support.h"
#include "platform/files.h"
#include "platform/testing/temp_folder.h"

using namespace reports;

namespace {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform::testing::MakeTempFolder("xmlctx-pictures").string();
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
            "<IMG ALIGN=TOP SRC=\"KUNDEN10301.BMP\" ALT=\"Bild\">"
            "<IMG ALIGN=TOP SRC=\"KUNDEN1(3-100).GIF\" ALT=\"KUNDEN1(3-100).GIF\">"
            "<IMG ALIGN=TOP SRC=\"PICS/LOGO.GIF\" ALT=\"LOGO.GIF\">"
            "<IMG ALIGN=TOP SRC=\"KUNDEN1(3-101).GIF\" ALT=\"KUNDEN1(3-101).GIF\">");
  EXPECT_EQ(Read(dir + "/KUNDEN10301.BMP"), "BMdata");
  EXPECT_EQ(Read(dir + "/KUNDEN1(3-100).GIF"), "BMdata");
  EXPECT_EQ(Read(dir + "/KUNDEN1(3-101).GIF"), "GIF89a-logo");
}

TEST_F(PictureFiles, ACopiedBackgroundIsNamedByItsFileName) {
  markuptest::Doc<THTMLContext> doc("Kunden", (dir + "/KUNDEN1.HTM").c_str(), 2);
  doc.context.SetBackgroundImage(("C:" + dir + "/PICS/LOGO.GIF").c_str());
  doc.context.BeginDocument();
  EXPECT_NE(doc.Text().find("<BODY BGCOLOR=\"#FFFFFF\" BACKGROUND=\"KUNDEN10201.GIF\"><FORM"), std::string::npos)
      << doc.Text();
  EXPECT_EQ(Read(dir + "/KUNDEN10201.GIF"), "GIF89a-logo");
}

// Two documents in one folder whose names begin alike keep their own
// pictures: the second one written does not overwrite the first one's.
TEST_F(PictureFiles, DocumentsOfOneFolderNeverShareAPictureFile) {
  const auto write = [&](const char* document, int number, int counter, const char* bytes) {
    kxobject::TMemStream page(0, 256);
    THTMLContext context("Kunden", &page, (dir + "/" + document).c_str(), number);
    context.PictureCounter = counter - 1;
    kxobject::TMemStream data(0, 64);
    data.WriteHuge(bytes, uint32_t(std::string(bytes).size()));
    data.Seek(0);
    context.DrawPictureData({0, 0, 10, 10}, false, 5, data, "Bild");
    return markuptest::Written(page);
  };
  // Alike beginnings; a name that ends in digits against a number part;
  // numbers and counters beyond two digits; umlauts and blanks.
  const struct {
    const char* document;
    int number, counter;
  } cases[] = {{"Kunden1.htm", 1, 1},     {"Kundenliste1.htm", 1, 1}, {"Kun1.htm", 10, 1},
               {"Kun10.htm", 1, 1},       {"Kun.htm", 101, 1},        {"Kun.htm", 10, 101},
               {"Kun1.htm", 1, 101},      {"Kun1(1-1.htm", 1, 1},     {"Kun.htm", 1, 1},
               {"K\xfcnde liste.htm", 1, 1}};
  std::set<std::string> names;
  for (const auto& c : cases) {
    const std::string bytes = std::string(c.document) + "/" + std::to_string(c.number) + "/" +
                              std::to_string(c.counter);
    const std::string tag = write(c.document, c.number, c.counter, bytes.c_str());
    const size_t from = tag.find("SRC=\"") + 5;
    const std::string name = tag.substr(from, tag.find('"', from) - from);
    EXPECT_TRUE(names.insert(name).second) << name << " made twice";
    SCOPED_TRACE(name);
    EXPECT_EQ(name.substr(name.size() - 4), ".GIF");
  }
  // Every picture still holds what its own document wrote.
  for (const auto& c : cases) {
    const std::string stem = PictureFileStem(dir + "/" + c.document);
    EXPECT_EQ(Read(platform::ResolvePath(stem + PictureNumber(c.number, c.counter) + ".GIF")),
              std::string(c.document) + "/" + std::to_string(c.number) + "/" + std::to_string(c.counter));
  }
}

}  // namespace
