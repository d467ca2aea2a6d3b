// A game that only finishes games: enters `count` records into the records file at `path`, one
// after another, for the tests of two games at once and of a game killed while it writes.
//   vexa_records_writer <path> <first score> <count>
#include <QCoreApplication>
#include <QDateTime>

#include "Records.h"
#include "Texts.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4) return 2;
  const int first = QByteArray(argv[2]).toInt();
  const int count = QByteArray(argv[3]).toInt();
  for (int i = 0; i < count; ++i) {
    TRecords records(QString::fromLocal8Bit(argv[1]));
    TGameRecord record;
    record.score = first + i;
    record.stars = record.score / 1000;
    record.title = LevelTitle(0);
    record.finished = QDateTime::currentDateTimeUtc();
    record.seconds = i;
    records.Enter(TGameMode::Normal, record);
    if (!records.Kept()) return 1;
  }
  return 0;
}
