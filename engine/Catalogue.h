// The piece catalogue: what each piece type 1..51 is made of, how it is painted and turned,
// and the pre-drawn order of pieces for one game.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct TCellOffset {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  friend bool operator==(const TCellOffset&, const TCellOffset&) = default;
};

// 25 offsets; only the first CellCount(type) count, the rest stay zero.
using TPieceShape = std::array<TCellOffset, 25>;

constexpr int kLastType = 51;
constexpr int kSequenceLength = 5000;
// Special codes that only pick bitmaps.
constexpr int kGreyCode = 100;
constexpr int kBackgroundCode = 200;

// Indexed 1..51 (entry 0 unused); zero until BuildShapeTable has run.
extern std::array<TPieceShape, kLastType + 1> ShapeTable;
// Indexed 1..48 (entry 0 unused). Entries 1..24 make a normal game, all 48 an advanced one.
extern const std::array<int, 49> DrawTable;
// Indexed 1..5000 (entry 0 unused): the whole order of pieces of the current game.
extern std::array<int, kSequenceLength + 1> Sequence;
// Index in Sequence of the piece now falling; 0 before a game's first piece.
extern int SequencePos;

int CellCount(int type);
// A resource name with static storage.
std::string_view BlockBitmapName(int code);
// The type a rotation turns a type 1..48 into.
int RotationSuccessor(int type, bool clockwise);
// Reads Sequence at a position past its end with wrap-around (5001 reads entry 1).
int SequenceAt(int pos);

void BuildShapeTable();
// Fills Sequence[1..5000] from DrawTable[1..24] (or [1..48] when advanced) with a generator
// seeded by `seed`; the caller seeds from the clock so that every game differs.
void BuildSequence(bool advanced, std::uint64_t seed);
