// The piece catalogue and the pre-drawn sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Catalogue.h"
#include "EngineRig.h"

namespace {

// The 4 x 4 box of a shape, top row first.
std::string BoxPicture(int type) {
  // The box is stored row by row, so a cell lands at dy * 4 + dx: the offset {2, 1} marks index 6,
  // the third place of the second row.
  std::string box(16, '.');
  // Entries past CellCount are zero and would put a false '#' in the top left corner, so the loop
  // must stop there.
  for (int i = 0; i < CellCount(type); ++i) {
    const TCellOffset& cell = ShapeTable[static_cast<std::size_t>(type)][static_cast<std::size_t>(i)];
    box[static_cast<std::size_t>(cell.dy * 4 + cell.dx)] = '#';
  }
  return box.substr(0, 4) + "/" + box.substr(4, 4) + "/" + box.substr(8, 4) + "/" + box.substr(12, 4);
}

}  // namespace

TEST(Catalogue, EveryShapeMatchesItsPicture) {
  // ShapeTable is shared global state that this call fills, so it comes before any comparison.
  BuildShapeTable();
  const std::map<int, std::string> pictures = {
      {1, "..../####/..../...."},  {2, "..#./..#./..#./..#."},  {5, ".##./..##/..../...."},
      {6, "..#./.##./.#../...."},  {9, "..##/.##./..../...."},  {10, ".#../.##./..#./...."},
      {13, ".##./..#./..#./...."}, {14, "...#/.###/..../...."}, {15, "..#./..#./..##/...."},
      {16, "..../.###/.#../...."}, {17, "..##/..#./..#./...."}, {18, "..../.###/...#/...."},
      {19, "..#./..#./.##./...."}, {20, ".#../.###/..../...."}, {21, "..#./.###/..../...."},
      {22, "..#./..##/..#./...."}, {23, "..../.###/..#./...."}, {24, "..#./.##./..#./...."},
      {25, ".##./.##./..../...."}, {29, "..../.###/.#.#/...."}, {30, ".##./..#./.##./...."},
      {31, ".#.#/.###/..../...."}, {32, "..##/..#./..##/...."}, {33, ".###/..#./..#./...."},
      {34, "...#/.###/...#/...."}, {35, "..#./..#./.###/...."}, {36, ".#../.###/.#../...."},
      {37, ".##./..#./..##/...."}, {38, "...#/.###/.#../...."}, {41, "..##/..#./.##./...."},
      {42, ".#../.###/...#/...."}, {45, "..#./.##./..../...."}, {46, "..#./..##/..../...."},
      {47, "..../..##/..#./...."}, {48, "..../.##./..#./...."}, {49, "..#./..#./..#./...."},
      {50, "..#./..#./..../...."}, {51, "..#./..../..../...."}};
  for (const auto& [type, picture] : pictures) EXPECT_EQ(BoxPicture(type), picture) << "type " << type;

  // Copies are whole copies, unused entries stay zero.
  const std::map<int, int> copies = {{3, 1},   {4, 2},   {7, 5},   {8, 6},   {11, 9},  {12, 10}, {26, 25},
                                     {27, 25}, {28, 25}, {39, 37}, {40, 38}, {43, 41}, {44, 42}};
  // This compares whole entries, including cell order, which a picture can't show. Pictures and
  // copies together cover types 1 to 51 once each.
  for (const auto& [type, from] : copies) EXPECT_EQ(ShapeTable[type], ShapeTable[from]) << "type " << type;
  for (int type = 1; type <= kLastType; ++type)
    for (int i = CellCount(type); i < 25; ++i) EXPECT_EQ(ShapeTable[type][i], TCellOffset{}) << type;
  // The walking order matters to the engine: spot-check a few stored orders.
  EXPECT_EQ(ShapeTable[19][0], (TCellOffset{1, 2}));
  // The picture of type 49 has cells in rows 0 to 2, yet the first one stored is in row 2: the
  // list starts at the bottom.
  EXPECT_EQ(ShapeTable[49][0], (TCellOffset{2, 2}));
  EXPECT_EQ(ShapeTable[50][0], (TCellOffset{2, 1}));
}

TEST(Catalogue, CellCounts) {
  // The keys sit on both sides of the places where the count changes, such as 28 and 29 or 44 and
  // 45. Codes outside the shapes, here 0, 52 and 100, give 4.
  const std::map<int, int> counts = {{0, 4},  {1, 4},  {28, 4}, {29, 5}, {44, 5}, {45, 3},
                                     {49, 3}, {50, 2}, {51, 1}, {52, 4}, {100, 4}};
  for (const auto& [type, count] : counts) EXPECT_EQ(CellCount(type), count) << "type " << type;
}

TEST(Catalogue, BitmapNames) {
  // The keys are mostly the first and last type of each bitmap's range. 100 and 200 name pictures
  // that are not shapes, while 0, 52 and -1 fall back to "z3".
  const std::map<int, std::string> names = {
      {0, "z3"},    {1, "tt"},    {4, "tt"},  {5, "zz"},   {8, "zz"},     {9, "fz"},  {12, "fz"}, {13, "z7"},
      {16, "z7"},   {17, "f7"},   {20, "f7"}, {21, "z3"},  {24, "z3"},    {25, "ff"}, {32, "ff"}, {33, "z7"},
      {36, "z7"},   {37, "zz"},   {40, "zz"}, {41, "fz"},  {44, "fz"},    {45, "f7"}, {48, "f7"}, {49, "fk49"},
      {50, "fk50"}, {51, "fk51"}, {52, "z3"}, {100, "hy"}, {200, "back"}, {-1, "z3"}};
  for (const auto& [code, name] : names) EXPECT_EQ(BlockBitmapName(code), name) << "code " << code;
}

TEST(Catalogue, RotationCyclesEachGroupOfFour) {
  struct Case {
    int type;
    bool clockwise;
    int successor;
  };
  // The wrapping steps are the ones to watch: clockwise 4 goes to 1 and 48 to 45, and the other
  // way 1 goes to 4 and 45 to 48.
  const Case cases[] = {{1, true, 2},    {3, true, 4},  {4, true, 1},  {48, true, 45}, {45, false, 48},
                        {46, false, 45}, {2, false, 1}, {1, false, 4}, {29, true, 30}, {32, true, 29}};
  for (const Case& c : cases) EXPECT_EQ(RotationSuccessor(c.type, c.clockwise), c.successor) << c.type;
  for (int type = 1; type <= 48; ++type) {
    // Turning back must undo a clockwise turn for each type, so the two directions can't be
    // changed separately.
    EXPECT_EQ(RotationSuccessor(RotationSuccessor(type, true), false), type);
    // Types count from 1, hence the - 1: types 5 to 8 all give 1, and 9 would give 2.
    EXPECT_EQ((RotationSuccessor(type, true) - 1) / 4, (type - 1) / 4) << "stays in its group";
  }
}

TEST(Catalogue, NewPiecesComeInWithTheirTopCellOnRowOne) {
  TEngineRig rig;
  for (int type = 1; type <= kLastType; ++type) {
    // 4 is one past the lowest row of the box, so any real cell replaces it.
    int top = 4;
    for (int i = 0; i < CellCount(type); ++i) top = std::min(top, ShapeTable[type][i].dy);
    // Type 1 has its cells in box row 1 and needs origin row 0, while type 5 reaches box row 0 and
    // needs origin row 1. Type 3 has the same cells as type 1 but starts from origin row 1, which
    // gives 2.
    const int originRow = rig.game.StartsOnRowOne(type) ? 1 : 0;
    // A type-3 bar is the one exception: it comes in a row lower.
    EXPECT_EQ(originRow + top, type == 3 ? 2 : 1) << "type " << type;
  }
}

TEST(Catalogue, NormalAndAdvancedSequencesDrawFromTheirHalves) {
  BuildShapeTable();
  // The types left out are repeats: 7, 8, 11 and 12 have the same cells as 5, 6, 9 and 10, and 39,
  // 40, 43 and 44 those of 37, 38, 41 and 42.
  const std::set<int> neverNormal = {7, 8, 11, 12};
  const std::set<int> neverAdvanced = {7, 8, 11, 12, 39, 40, 43, 44};
  std::map<int, int> seen;
  BuildSequence(false, 1);
  // The sequence is used from index 1 up to and including kSequenceLength.
  for (int i = 1; i <= kSequenceLength; ++i) {
    EXPECT_LE(Sequence[i], 28);
    EXPECT_FALSE(neverNormal.contains(Sequence[i]));
    ++seen[Sequence[i]];
  }
  // Bars have four entries of 24, Z pieces two: about twice as many.
  const double bars = seen[1] + seen[2] + seen[3] + seen[4];
  // Types 7 and 8 were just shown to be absent, so 5 and 6 are all the Z pieces. 5000 draws should
  // give about 833 bars to 417 Z pieces, and the tolerance accepts ratios from 1.65 to 2.35.
  const double zs = seen[5] + seen[6];
  EXPECT_NEAR(bars / zs, 2.0, 0.35);

  std::set<int> advanced;
  BuildSequence(true, 2);
  for (int i = 1; i <= kSequenceLength; ++i) {
    EXPECT_FALSE(neverAdvanced.contains(Sequence[i]));
    advanced.insert(Sequence[i]);
  }
  EXPECT_TRUE(advanced.contains(49) && advanced.contains(50) && advanced.contains(51));
  // Types 29 and 45 have five and three cells, so with the line above this shows that the advanced
  // game mixes in other piece sizes.
  EXPECT_TRUE(advanced.contains(29) && advanced.contains(45));
}

TEST(Catalogue, DifferentSeedsGiveDifferentGamesAndReadsWrapAround) {
  BuildSequence(false, 1000);
  // This must be a copy, because the next build overwrites the shared Sequence.
  const auto first = Sequence;
  BuildSequence(false, 1001);
  EXPECT_NE(first, Sequence);
  // Indexes start at 1, so the read after 5000 wraps to 1 and not to 0, while 5000 itself is still
  // read directly.
  EXPECT_EQ(SequenceAt(5001), Sequence[1]);
  EXPECT_EQ(SequenceAt(5002), Sequence[2]);
  EXPECT_EQ(SequenceAt(5000), Sequence[5000]);
}
