// The texts a player reads beyond the captions: the window's title, the introduction on the
// board, the messages and the level titles.
#pragma once

#include <QString>

extern const char* const kApplicationTitle;
extern const char* const kMusicMessage;
extern const char* const kHelpMessage;
// Shown on the board until the first game; its lines end in carriage returns.
extern const char* const kIntroduction;

// The best games' file `fileName` was damaged: what could be read is kept, the file set aside.
QString RecordsDamagedMessage(const QString& fileName);

// The level titles, 0..5.
QString LevelTitle(int level);
