// The best finished games, ten for each mode, kept in a versioned JSON file in the program's
// data location. Every write is atomic and made under a lock after reading the file again, so
// that a crash loses nothing and two games running at once keep each other's records. A file
// is never trusted: what is valid in it is kept, a file that could not be read whole is set
// aside beside it, and the game goes on whatever stands at the path.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

struct TGameRecord {
  int score = 0;
  int stars = 0;  // one for every 1000 points
  QString title;  // the level title reached
  QDateTime finished;
  qint64 seconds = 0;  // how long the game was played, pauses left out

  bool operator==(const TGameRecord& other) const = default;
};

enum class TGameMode { Normal = 0, Advanced = 1 };

class TRecords {
 public:
  static constexpr int kPlaces = 10;
  static constexpr int kVersion = 1;
  static constexpr qint64 kMaxFileBytes = 64 * 1024;

  // The file at `path`; empty means the platform's data location for the program.
  explicit TRecords(QString path = {});

  static QString DefaultPath();
  const QString& Path() const { return path_; }

  // Reads the file; what was damaged in it is set aside and the valid rest written back.
  void Load();
  bool Loaded() const { return loaded_; }

  // Best first; ties: the earlier game first.
  const QList<TGameRecord>& Table(TGameMode mode) const { return tables_[static_cast<std::size_t>(mode)]; }

  // Enters a finished game and keeps the table. Returns its place, 1..10, or 0 when it did not
  // make the table.
  int Enter(TGameMode mode, const TGameRecord& entered);

  // The file read at the last Load was damaged (and set aside when it could be): to be told to
  // the player once.
  bool FoundDamage() const { return foundDamage_; }
  // The last write (or the file's place) failed: the records last for the run.
  bool Kept() const { return kept_; }

  // `record` as the file keeps it: whole seconds in UTC, stars counted from the score.
  static TGameRecord AsStored(TGameRecord record);

  // The order of the table: better first.
  static bool Better(const TGameRecord& a, const TGameRecord& b);

 private:
  struct Reading {
    std::array<QList<TGameRecord>, 2> tables;
    bool damaged = false;   // something in it was not ours: keep the file aside
    bool unusable = false;  // no regular file of ours stands there: we cannot keep records
  };
  Reading Read() const;
  static void Merge(QList<TGameRecord>& into, const QList<TGameRecord>& from);
  bool Write();
  void SetAside();

  QString path_;
  std::array<QList<TGameRecord>, 2> tables_;
  bool loaded_ = false;
  bool foundDamage_ = false;
  bool kept_ = true;
};
