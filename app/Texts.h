// The texts a player reads beyond the captions: the window's title, the introduction on the
// board, the messages and the level titles.
#pragma once

#include <QString>

#include "PlayerData.h"

extern const char* const kApplicationTitle;
extern const char* const kMusicMessage;
extern const char* const kHelpMessage;
// Shown on the board until the first game; its lines end in carriage returns.
extern const char* const kIntroduction;

// The best games' file `fileName` was damaged: what could be read is kept, and the file was set
// aside as `setAsideAs`, or (where that is empty) left where it is.
QString RecordsDamagedMessage(const QString& fileName, const QString& setAsideAs);

// Why the records window's records last only for the run.
QString RecordsNotKeptText(TRecords::TNotKept why);

// The level titles, 0..5.
QString LevelTitle(int level);
