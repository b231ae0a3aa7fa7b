#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "picture_file.h"
#include "scenes.h"

namespace {

using namespace qx2;

class PicgenTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { records_ = new std::vector<pic::PictureRecord>(picgen::renderAll()); }
  static void TearDownTestSuite() { delete records_; }
  static std::vector<pic::PictureRecord>* records_;
};

std::vector<pic::PictureRecord>* PicgenTest::records_ = nullptr;

TEST_F(PicgenTest, MakesSevenWholeRecords) {
  ASSERT_EQ(records_->size(), 7u);
  EXPECT_EQ(pic::serialisePictures(*records_).size(), 7 * pic::kRecordBytes);
  EXPECT_EQ(pic::serialisePictures(*records_).size(), 453'376u);
}

TEST_F(PicgenTest, PaletteHoldsOnlySixBitValues) {
  for (std::size_t i = 0; i < records_->size(); ++i) {
    const auto& palette = (*records_)[i].palette;
    EXPECT_LE(*std::max_element(palette.begin(), palette.end()), pic::kMaxDacValue) << "picture " << i;
  }
}

TEST_F(PicgenTest, EveryPictureIsARealPicture) {
  // A blank, flat or mostly unpainted picture would use only a handful of colours.
  for (std::size_t i = 0; i < records_->size(); ++i) {
    EXPECT_GE(pic::coloursUsed((*records_)[i]), 100) << "picture " << i;
  }
  // And no two pictures are the same.
  std::set<std::vector<std::uint8_t>> distinct;
  for (const auto& r : *records_) distinct.insert(std::vector<std::uint8_t>(r.pixels.begin(), r.pixels.end()));
  EXPECT_EQ(distinct.size(), records_->size());
}

TEST_F(PicgenTest, SameBytesAsTheBuildsOwnRun) {
  // The build ran qx2-picgen in another process; a render seeded by time or address differs.
  const auto built = pic::readFileBytes(QX2_BUILT_VGA_DAT);
  EXPECT_TRUE(built == pic::serialisePictures(*records_));
}

}  // namespace
