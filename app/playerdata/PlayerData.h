// The player's data: the one way a file from the player's side is opened, the best finished
// games, and the menu's choices kept between runs. Qt Core only, so that it is built and tested
// without any window.
//
// Nothing here ever stops the game: whatever stands at a path, the worst outcome is that the
// records or choices last for the run, and the player is told why.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QFile;
class QTimer;

// ---------------------------------------------------------------------------------------------
// Opening a file from the player's side.
//
// By descriptor and judged by what was opened, never by a name looked at before: on POSIX the
// file is opened without blocking (a named pipe swapped in would otherwise hold the open until
// a writer came), checked with fstat to be a regular file within its bound (a device such as
// /dev/zero never ends), and only then read or handed on.
namespace player_files {

enum class TCheck {
  Regular,     // a regular file within the bound: open
  Missing,     // nothing at the path
  NotRegular,  // a directory, pipe, socket, device, a link where none may be, or a dangling link
  TooLarge,    // a regular file over the bound
  Unreadable,  // there, but it could not be opened
};

// Links: the player's own files (a picture, the music) may be links to where the player keeps
// them; the game's own data files (records, choices) are written back, and a link there would
// have the write land wherever it points: such a link is not followed.
enum class TLinks { Follow, Refuse };

struct TOpened {
  TCheck check = TCheck::Missing;
  // Open for reading, blocking as a plain file, where `check` is Regular or TooLarge (so that a
  // caller may read a bounded head of a file that is too large); null otherwise.
  std::unique_ptr<QFile> file;
  qint64 size = 0;

  TOpened();
  TOpened(TOpened&&) noexcept;
  TOpened& operator=(TOpened&&) noexcept;
  ~TOpened();
};

TOpened Open(const QString& path, qint64 maxBytes, TLinks links = TLinks::Follow);

struct TRead {
  TCheck check = TCheck::Missing;
  QByteArray bytes;  // the whole file where `check` is Regular
};

// The whole of a regular file of at most `maxBytes`.
TRead Read(const QString& path, qint64 maxBytes, TLinks links = TLinks::Follow);

// Called with the path between the look by name and the open, where a file swapped in would
// otherwise go unseen: for tests that swap one there. None by default.
void SetSwapHook(std::function<void(const QString& path)> hook);

}  // namespace player_files

// ---------------------------------------------------------------------------------------------
// The best finished games.

struct TGameRecord {
  // One game, whatever it shares with another: two games never merge.
  quint64 id = 0;
  int score = 0;
  int level = 0;  // the level reached, 0..5; its title is the front end's to say
  QDateTime finished;
  qint64 seconds = 0;  // how long the game was played, pauses left out

  int Stars() const { return score / 1000; }  // one for every 1000 points
  bool operator==(const TGameRecord& other) const = default;
};

enum class TGameMode { Normal = 0, Advanced = 1 };

// Ten best games for each mode, in a versioned JSON file in the program's data location. Every
// write is atomic and made under a lock after reading the file again; what is written is what
// the file holds now plus this run's games not yet in it, so that two games running at once keep
// each other's records and a file the player deleted or replaced during a game stays deleted or
// replaced. A damaged file is read for what is valid in it and set aside under a name of its own
// (no copy set aside is ever removed); a file of a newer format is read but never changed.
class TRecords {
 public:
  static constexpr int kPlaces = 10;
  // At most this much of the file is read; ours is a few KiB.
  static constexpr qint64 kMaxReadBytes = 64 * 1024;
  // Damaged copies kept beside the file: records.json.bad, records.json.bad.2, ... With this many
  // there already, the next damaged file is left where it is (and not written over) instead.
  static constexpr int kMaxSetAside = 10;

  // Why the records last only for the run.
  enum class TNotKept {
    No,           // they are kept
    Unwritable,   // the file cannot be written, or something that is not a file of ours stands there
    Newer,        // the file was written by a newer game: ours to read, not to change
    DamagedLeft,  // a damaged file could not be set aside, so nothing is written over it
    Busy,         // another game held the file too long
  };

  // Damage found in the file, to be told to the player once.
  struct TDamage {
    QString setAsideAs;  // the copy's file name; empty when the damaged file was left where it is
  };

  // The file at `path`; empty means the platform's data location for the program.
  explicit TRecords(QString path = {});

  static QString DefaultPath();
  const QString& Path() const { return path_; }

  // A fresh id for a game.
  static quint64 NewId();

  // Reads the file; a damaged one is set aside and its valid rest written back.
  void Load();
  bool Loaded() const { return loaded_; }

  // Best first; ties: the earlier game first.
  const QList<TGameRecord>& Table(TGameMode mode) const { return tables_[static_cast<std::size_t>(mode)]; }

  // Enters a finished game (given an id if it has none) and writes the file. Returns its place,
  // 1..10, or 0 when it did not make the table.
  int Enter(TGameMode mode, TGameRecord game);

  // Writes this run's games that are not in the file yet (after another game held it, say).
  void Save();

  bool Kept() const { return notKept_ == TNotKept::No; }
  TNotKept NotKept() const { return notKept_; }

  // Damage found since the last call, and not yet told.
  std::optional<TDamage> TakeDamage();

  // `record` as the file keeps it: whole seconds in UTC.
  static TGameRecord AsStored(TGameRecord record);

  // The order of the table: better first.
  static bool Better(const TGameRecord& a, const TGameRecord& b);

  // Called under the lock just before the file is written: for tests that time a kill from the
  // moment a write starts. None by default.
  static void SetWriteHook(std::function<void()> hook);

 private:
  using Tables = std::array<QList<TGameRecord>, 2>;
  void Sync(bool locked, bool writeAnyway);
  bool Write(const Tables& tables);
  std::optional<QString> SetAside();

  QString path_;
  // What the file held when it was last read (or written), this run's games not yet in it, and
  // the two together: what the player sees.
  Tables onDisk_;
  Tables pending_;
  Tables tables_;
  bool loaded_ = false;
  TNotKept notKept_ = TNotKept::No;
  std::optional<TDamage> damage_;
  bool damageLeftTold_ = false;
};

// ---------------------------------------------------------------------------------------------
// The menu's choices.

struct TChoiceValues {
  bool clearEffect = true;
  bool music = true;
  bool effects = true;
  bool advanced = false;
  // The speed as the file words it; the menu knows the words (empty: none kept).
  QString speed;
  bool clockwise = true;
};

// The player's choices in an INI file in the program's config location. With no file, or where
// a value is missing, unknown or of the wrong type, that choice is what a first start has. Only
// the choices changed in this run are written, into the file as it stands then, so that the rest
// of it (another game's changes, lines of a newer game) is kept as it is.
class TChoices {
 public:
  static constexpr qint64 kMaxFileBytes = 64 * 1024;

  // The file at `path`; empty means the platform's config location for the program.
  explicit TChoices(QString path = {});
  ~TChoices();
  TChoices(const TChoices&) = delete;
  TChoices& operator=(const TChoices&) = delete;

  static QString DefaultPath();

  TChoiceValues Load() const;

  // One choice changed; written with the next turn of the event loop (and at exit), so that a
  // key that toggles an option never waits for the disk.
  void SetClearEffect(bool on) { Keep("clearEffect", on); }
  void SetMusic(bool on) { Keep("music", on); }
  void SetEffects(bool on) { Keep("effects", on); }
  void SetAdvanced(bool on) { Keep("advanced", on); }
  void SetSpeed(QLatin1StringView word) { Keep("speed", QString(word)); }
  void SetClockwise(bool on);

  // Writes what is pending now.
  void Flush();

 private:
  void Keep(const char* key, const QString& value);
  void Keep(const char* key, bool on) { Keep(key, on ? QStringLiteral("true") : QStringLiteral("false")); }

  QString path_;
  // False where something that is not a file of ours stands at the path: the choices then last
  // for the run.
  bool usable_ = true;
  // The values read at start, and those changed since, by key.
  QList<std::pair<QString, QString>> read_;
  QList<std::pair<QString, QString>> changed_;
  std::unique_ptr<QTimer> flushSoon_;
};
