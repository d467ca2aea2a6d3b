// The silent-server game runs in a child copy of the test program with this variable set
// ("quit-at-once" or "play"), built as the program's main() builds the game.
#pragma once

inline constexpr char kSilentServerGameVar[] = "VEXA_SILENT_SERVER_GAME";
int RunSilentServerGame();
