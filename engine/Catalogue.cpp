// The catalogue's contents.
#include "Catalogue.h"

#include <random>

// Holds the piece tables as global state and answers lookups on them by plain arithmetic on the
// type number. Types 1 to 48 fall into groups of four successive numbers, one group per piece and
// one number per orientation, and the cell counts, bitmap names and rotation all rely on that
// grouping. BuildShapeTable must run before shapes are read, and BuildSequence before SequenceAt
// gives real types; neither one touches SequencePos.
std::array<TPieceShape, kLastType + 1> ShapeTable{};
std::array<int, kSequenceLength + 1> Sequence{};
int SequencePos = 0;

// One line per half of the table.
// clang-format off
const std::array<int, 49> DrawTable = {
    0,                                                                      // unused
    1,  2,  3,  4,  5,  6,  9,  10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 45, 46, 47, 48, 49, 49, 50, 50, 51, 51, 51, 51};
// clang-format on

int CellCount(int type) {
  if (type >= 29 && type <= 44) return 5;
  if (type >= 45 && type <= 49) return 3;
  if (type == 50) return 2;
  if (type == 51) return 1;
  // Types 1..28 land here, and so does any number outside the catalogue.
  return 4;
}

std::string_view BlockBitmapName(int code) {
  if (code >= 1 && code <= 4) return "tt";
  if ((code >= 5 && code <= 8) || (code >= 37 && code <= 40)) return "zz";
  if ((code >= 9 && code <= 12) || (code >= 41 && code <= 44)) return "fz";
  if ((code >= 13 && code <= 16) || (code >= 33 && code <= 36)) return "z7";
  if ((code >= 17 && code <= 20) || (code >= 45 && code <= 48)) return "f7";
  if (code >= 25 && code <= 32) return "ff";
  switch (code) {
    case 49: return "fk49";
    case 50: return "fk50";
    case 51: return "fk51";
    case kGreyCode: return "hy";
    case kBackgroundCode: return "back";
    default: return "z3";  // 21..24 and every unknown code
  }
}

// Steps within a group of four and wraps at its ends: clockwise 5, 6, 7, 8, then 8 % 4 == 0 gives
// 8 - 3 = 5; the other way 5 % 4 == 1 gives 5 + 3 = 8.
int RotationSuccessor(int type, bool clockwise) {
  const int rest = type % 4;
  if (clockwise) return rest != 0 ? type + 1 : type - 3;
  return rest == 1 ? type + 3 : type - 1;
}

// The shift by one keeps the wrap off the unused entry 0: 5000 gives 4999 + 1 = 5000. A negative
// pos would index outside the array.
int SequenceAt(int pos) { return Sequence[static_cast<std::size_t>((pos - 1) % kSequenceLength + 1)]; }

namespace {

// Unlisted cells stay {0, 0}, which is also a valid offset, so the list length must equal
// CellCount(type).
void Set(int type, std::initializer_list<TCellOffset> cells) {
  TPieceShape shape{};
  std::size_t i = 0;
  for (const TCellOffset& cell : cells) shape[i++] = cell;
  ShapeTable[static_cast<std::size_t>(type)] = shape;
}

// Copies the value as it is now, so `from` must have been set earlier.
void Copy(int type, int from) {
  ShapeTable[static_cast<std::size_t>(type)] = ShapeTable[static_cast<std::size_t>(from)];
}

}  // namespace

void BuildShapeTable() {
  // Cells in the order the engine walks them.
  Set(1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
  Set(2, {{2, 0}, {2, 1}, {2, 2}, {2, 3}});
  // Two orientations look alike here, yet all four numbers need an entry because rotation steps
  // through each.
  Copy(3, 1);
  Copy(4, 2);
  Set(5, {{1, 0}, {2, 0}, {2, 1}, {3, 1}});
  Set(6, {{2, 0}, {2, 1}, {1, 1}, {1, 2}});
  Copy(7, 5);
  Copy(8, 6);
  Set(9, {{2, 0}, {3, 0}, {1, 1}, {2, 1}});
  Set(10, {{1, 0}, {1, 1}, {2, 1}, {2, 2}});
  Copy(11, 9);
  Copy(12, 10);
  Set(13, {{1, 0}, {2, 0}, {2, 1}, {2, 2}});
  Set(14, {{3, 0}, {3, 1}, {2, 1}, {1, 1}});
  Set(15, {{2, 0}, {2, 1}, {2, 2}, {3, 2}});
  Set(16, {{1, 1}, {1, 2}, {2, 1}, {3, 1}});
  Set(17, {{3, 0}, {2, 0}, {2, 1}, {2, 2}});
  Set(18, {{1, 1}, {2, 1}, {3, 1}, {3, 2}});
  Set(19, {{1, 2}, {2, 0}, {2, 1}, {2, 2}});
  Set(20, {{1, 0}, {3, 1}, {2, 1}, {1, 1}});
  Set(21, {{2, 0}, {3, 1}, {2, 1}, {1, 1}});
  Set(22, {{2, 0}, {3, 1}, {2, 1}, {2, 2}});
  Set(23, {{2, 2}, {3, 1}, {2, 1}, {1, 1}});
  Set(24, {{2, 0}, {2, 2}, {2, 1}, {1, 1}});
  Set(25, {{2, 0}, {1, 0}, {2, 1}, {1, 1}});
  Copy(26, 25);
  Copy(27, 25);
  Copy(28, 25);
  Set(29, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}});
  Set(30, {{1, 0}, {2, 0}, {1, 2}, {2, 1}, {2, 2}});
  Set(31, {{1, 1}, {2, 1}, {3, 1}, {1, 0}, {3, 0}});
  Set(32, {{3, 0}, {2, 0}, {3, 2}, {2, 1}, {2, 2}});
  Set(33, {{3, 0}, {2, 0}, {1, 0}, {2, 1}, {2, 2}});
  Set(34, {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 0}});
  Set(35, {{3, 2}, {2, 0}, {1, 2}, {2, 1}, {2, 2}});
  Set(36, {{1, 1}, {2, 1}, {3, 1}, {1, 0}, {1, 2}});
  Set(37, {{3, 2}, {2, 0}, {1, 0}, {2, 1}, {2, 2}});
  Set(38, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 0}});
  Copy(39, 37);
  Copy(40, 38);
  Set(41, {{3, 0}, {2, 0}, {1, 2}, {2, 1}, {2, 2}});
  Set(42, {{1, 1}, {2, 1}, {3, 1}, {1, 0}, {3, 2}});
  Copy(43, 41);
  Copy(44, 42);
  Set(45, {{2, 0}, {1, 1}, {2, 1}});
  Set(46, {{2, 0}, {3, 1}, {2, 1}});
  Set(47, {{2, 2}, {3, 1}, {2, 1}});
  Set(48, {{1, 1}, {2, 2}, {2, 1}});
  Set(49, {{2, 2}, {2, 0}, {2, 1}});
  Set(50, {{2, 1}, {2, 0}});
  Set(51, {{2, 0}});
}

void BuildSequence(bool advanced, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  // Both bounds are inclusive; the + 1 below turns 0..23 into entries 1..24. Values repeated in
  // DrawTable come up more often: 51 fills 4 of the 48 advanced entries.
  std::uniform_int_distribution<int> draw(0, advanced ? 47 : 23);
  for (int i = 1; i <= kSequenceLength; ++i)
    Sequence[static_cast<std::size_t>(i)] = DrawTable[static_cast<std::size_t>(draw(generator) + 1)];
}
