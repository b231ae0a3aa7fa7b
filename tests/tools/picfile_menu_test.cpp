// Warnings about VGA Art items that have no picture, and the menu they name.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "commands.h"
#include "picfile_fixture.h"
#include "picture_file.h"
#include "vga_art_menu.h"

namespace {

namespace fs = std::filesystem;
using namespace qx2::pic;
using namespace qx2::pic::testing;

TEST(MissingPictures, WarningNamesEachItemWithoutAPicture) {
  struct Case {
    std::size_t pictures;
    MenuItems menu;
    std::string warning;
  };
  // Item i shows picture i, counted from 0, so the items from index `pictures` onward are the ones
  // named: with 1 picture and 3 items, those at 1 and 2. The cases also cover singular and plural
  // wording. Enough pictures, spare pictures or an empty menu give an empty string.
  const std::vector<Case> cases = {
      {1, {"Harbour", "Lamp"},
       "f.dat: warning: 1 picture for the 2 items of the VGA Art menu; this item will show nothing: "
       "\"Lamp\" (picture 1)"},
      {1, {"Harbour", "Lamp", "Café"},
       "f.dat: warning: 1 picture for the 3 items of the VGA Art menu; these items will show nothing: "
       "\"Lamp\" (picture 1), \"Café\" (picture 2)"},
      {0, {"Harbour"},
       "f.dat: warning: 0 pictures for the 1 item of the VGA Art menu; this item will show nothing: "
       "\"Harbour\" (picture 0)"},
      {3, {"Harbour", "Lamp", "Café"}, ""},
      {5, {"Harbour", "Lamp", "Café"}, ""},
      {1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictures) + " pictures, " + std::to_string(c.menu.size()) + " items");
    EXPECT_EQ(missingPicturesWarning("f.dat", c.pictures, c.menu), c.warning);
  }
}

TEST(MissingPictures, ListAndPackWarn) {
  const MenuItems menu = {"Harbour", "Lamp", "Café"};
  TempDir dir;
  writeBytes(dir / "one.dat", serialisePictures({PictureRecord{}}));
  // The function returns the text without a line end; the commands add it.
  const std::string warning = missingPicturesWarning((dir / "one.dat").string(), 1, menu) + "\n";

  const RunResult list = run({"list", (dir / "one.dat").string()}, menu);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, warning);

  const RunResult unpack = run({"unpack", (dir / "one.dat").string(), (dir / "pics").string()}, menu);
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  // Packs over one.dat itself, so the path in the warning is the same and the one expected text
  // serves both commands.
  const RunResult pack = run({"pack", (dir / "one.dat").string(), (dir / "pics" / "picture-00.png").string()}, menu);
  EXPECT_EQ(pack.status, 0);
  EXPECT_EQ(pack.err, warning);

  writeBytes(dir / "three.dat", serialisePictures({PictureRecord{}, PictureRecord{}, PictureRecord{}}));
  EXPECT_EQ(run({"list", (dir / "three.dat").string()}, menu).err, "");
}

// The titles come from the compiled issue: they are the manifest's VGA Art items.
TEST(IssueMenu, IsTheVgaArtSectionOfTheContent) {
  std::ifstream source(fs::path(QX2_CONTENT_DIR) / "vga-art.txt");
  ASSERT_TRUE(source) << "cannot read the content's vga-art.txt";
  // The group takes the quoted title without its leading blanks: item " Lamp" 12 "x" gives Lamp.
  // The re delimiter is needed because the pattern itself contains a closing bracket followed by a
  // quote, which would end a plain raw string.
  const std::regex item(R"re(^item\s+"\s*([^"]*)"\s+\d+\s+".*"\s*$)re");
  MenuItems expected;
  for (std::string line; std::getline(source, line);) {
    std::smatch m;
    if (std::regex_match(line, m, item)) expected.push_back(m[1]);
  }
  // Without this, a pattern that matched nothing would let two empty lists pass as equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(vgaArtMenuItems(), expected);
}

}  // namespace
