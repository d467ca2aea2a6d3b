// A game that only finishes games: enters `count` records into the records file at `path`, one
// after another, for the tests of two games at once and of a game killed while it writes.
//   vexa_records_writer <path> <first score> <count> [--on-cue]
// With --on-cue it says "ready" on stdout just before it writes the file and waits for a line on
// stdin, says "done" once everything is written, and then waits until stdin closes: a test can
// time a kill from the moment the write starts.
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <cstdlib>

#include "PlayerData.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4 && argc != 5) return 2;
  const int first = QByteArray(argv[2]).toInt();
  const int count = QByteArray(argv[3]).toInt();
  const bool onCue = argc == 5 && QByteArray(argv[4]) == "--on-cue";
  if (onCue) {
    TRecords::SetWriteHook([] {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
      char line[16];
      if (std::fgets(line, sizeof line, stdin) == nullptr) std::exit(3);
    });
  }
  for (int i = 0; i < count; ++i) {
    TRecords records(QString::fromLocal8Bit(argv[1]));
    TGameRecord record;
    record.score = first + i;
    record.finished = QDateTime::currentDateTimeUtc();
    record.seconds = i;
    records.Enter(TGameMode::Normal, record);
    // Another game holding the file longer than a game waits (a slow machine): try again.
    for (int tries = 0; records.NotKept() == TRecords::TNotKept::Busy && tries < 100; ++tries) records.Save();
    if (!records.Kept()) return 1;
  }
  if (onCue) {
    std::fputs("done\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
  }
  return 0;
}
