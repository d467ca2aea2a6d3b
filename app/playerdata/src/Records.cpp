// The best games' file: a bounded, defensive read, and atomic writes under a lock.
//
// The file, as this game writes it:
//   {
//       "version": 1,
//       "writeVersion": 2,
//       "advanced": [ ... ],
//       "normal": [ {"id": "16 hex digits", "level": 0..5, "score": ..., "stars": ...,
//                    "title": "...", "finished": "ISO date, UTC", "seconds": ...}, ... ]
//   }
// Two versions, as a database keeps a read version and a write version. "version" is the oldest
// reader that can read the file: it stays 1 for as long as what is added can be passed over by
// the game before this one (which reads version 1 only, passes over keys it does not know, and
// rewrites a file of any other version). "writeVersion" is the oldest writer that can write it
// back without losing anything: a game meeting a higher one (or a higher "version") leaves the
// file as it is. The versions come first, so that even the head of a larger file tells them.
// "stars" and "title" are written only for that earlier game, which checks them; this game reads
// the title only to learn the level of an entry written by it, from the titles it wrote.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <optional>

#include "PlayerData.h"

namespace {

constexpr int kReadVersion = 1;
constexpr int kWriteVersion = 2;

// Another game writing its records holds the lock for a few milliseconds; a lock held longer
// belongs to a game that hangs, and the records then last for this run.
constexpr int kLockWaitMs = 500;
// A lock whose owner cannot be told (a game killed while it made the lock) is old after this.
// A lock that names a game no longer running is taken over at once.
constexpr int kStaleLockMs = 3000;
// Bounds beyond which a number was not written by a game.
constexpr double kMaxScore = 999999999;
constexpr double kMaxSeconds = 366.0 * 24 * 3600;
constexpr int kMaxLevel = 5;

const char* const kModeKeys[] = {"normal", "advanced"};

// The level titles as the first file format wrote them, whatever the game shows today.
const char* const kWrittenTitles[] = {"Quib小宝贝", "Quib零售商", "Quib收藏家",
                                      "Quib鉴赏师", "Quib木偶师", "不灭的恒星"};

bool WholeNumber(const QJsonValue& value, double min, double max) {
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && number >= min && number <= max && std::floor(number) == number;
}

std::optional<int> LevelFrom(const QJsonObject& entry) {
  const QJsonValue level = entry.value(QLatin1String("level"));
  if (!level.isUndefined()) {
    if (!WholeNumber(level, 0, kMaxLevel)) return std::nullopt;
    return static_cast<int>(level.toDouble());
  }
  const QJsonValue title = entry.value(QLatin1String("title"));
  for (int written = 0; written <= kMaxLevel; ++written)
    if (title.isString() && title.toString() == QString::fromUtf8(kWrittenTitles[written])) return written;
  return std::nullopt;
}

// A record as a game writes it, or nothing. An entry without an id (written before games had
// one) has 0 here.
std::optional<TGameRecord> RecordFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject entry = value.toObject();
  const QJsonValue score = entry.value(QLatin1String("score"));
  const QJsonValue finished = entry.value(QLatin1String("finished"));
  const QJsonValue seconds = entry.value(QLatin1String("seconds"));
  const QJsonValue id = entry.value(QLatin1String("id"));
  if (!WholeNumber(score, 0, kMaxScore) || !WholeNumber(seconds, 0, kMaxSeconds)) return std::nullopt;
  TGameRecord record;
  record.score = static_cast<int>(score.toDouble());
  record.seconds = static_cast<qint64>(seconds.toDouble());
  const std::optional<int> level = LevelFrom(entry);
  if (!level) return std::nullopt;
  record.level = *level;
  if (!finished.isString()) return std::nullopt;
  record.finished = QDateTime::fromString(finished.toString(), Qt::ISODate).toUTC();
  if (!record.finished.isValid() || record.finished.date().year() < 2000 || record.finished.date().year() > 9999)
    return std::nullopt;
  if (!id.isUndefined()) {
    const QString text = id.toString();
    bool number = false;
    record.id = text.size() == 16 ? text.toULongLong(&number, 16) : 0;
    if (!number || record.id == 0) return std::nullopt;
  }
  return record;
}

QJsonObject ToJson(const TGameRecord& record) {
  const int titleLevel = std::clamp(record.level, 0, kMaxLevel);
  return QJsonObject{
      {QStringLiteral("id"), QStringLiteral("%1").arg(record.id, 16, 16, QLatin1Char('0'))},
      {QStringLiteral("level"), record.level},
      {QStringLiteral("score"), record.score},
      {QStringLiteral("stars"), record.Stars()},
      {QStringLiteral("title"), QString::fromUtf8(kWrittenTitles[titleLevel])},
      {QStringLiteral("finished"), record.finished.toUTC().toString(Qt::ISODate)},
      {QStringLiteral("seconds"), static_cast<double>(record.seconds)},
  };
}

// Every write is made holding the lock beside the file, which is made where the file goes.
// Returns whether it was taken, and sets `busy` where another game holds it.
bool Take(QLockFile& lock, bool& busy) {
  QDir().mkpath(QFileInfo(lock.fileName()).absolutePath());
  lock.setStaleLockTime(kStaleLockMs);
  const bool taken = lock.tryLock(kLockWaitMs);
  busy = !taken && lock.error() == QLockFile::LockFailedError;
  return taken;
}

enum class TState {
  Absent,    // no file yet
  Ours,      // a whole file of a version we write
  Damaged,   // something in it was not ours: set aside
  Newer,     // a newer game's: read, never changed
  Unusable,  // no regular file of ours stands there: we cannot keep records
};

struct Reading {
  std::array<QList<TGameRecord>, 2> tables;
  TState state = TState::Absent;
};

// Adds an entry to its table unless it is there already (by id; by what it holds where it has no
// id, which the game before ids never wrote twice). Returns whether it was new.
bool AddOnce(QList<TGameRecord>& table, const TGameRecord& record) {
  for (const TGameRecord& other : table)
    if (record.id != 0 ? other.id == record.id : other == record) return false;
  table.append(record);
  return true;
}

// A version higher than ours, told by a number: a newer game's file.
bool DeclaresNewer(const QJsonValue& version, const QJsonValue& writeVersion) {
  return (version.isDouble() && version.toDouble() > kReadVersion) ||
         (writeVersion.isDouble() && writeVersion.toDouble() > kWriteVersion);
}

// A file that is not whole JSON (cut, too large, broken): every entry in it that stands whole
// (a flat object after a mode's key) is read. Its versions, where its head names them, still
// tell a newer game's file.
void Salvage(const QByteArray& bytes, Reading& reading) {
  static const QRegularExpression versions(QStringLiteral("\"(version|writeVersion)\"\\s*:\\s*(\\d{1,9})"));
  const QString text = QString::fromUtf8(bytes);
  for (auto match = versions.globalMatch(text); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    const QJsonValue number(found.captured(2).toInt());
    if (found.captured(1) == QLatin1String("version") ? DeclaresNewer(number, {}) : DeclaresNewer({}, number))
      reading.state = TState::Newer;
  }
  qsizetype at = 0;
  while ((at = text.indexOf(QLatin1Char('{'), at)) >= 0) {
    const qsizetype close = text.indexOf(QLatin1Char('}'), at);
    const qsizetype inner = text.indexOf(QLatin1Char('{'), at + 1);
    if (close < 0) break;
    if (inner >= 0 && inner < close) {
      at = inner;
      continue;
    }
    const qsizetype normal = text.lastIndexOf(QLatin1String("\"normal\""), at);
    const qsizetype advanced = text.lastIndexOf(QLatin1String("\"advanced\""), at);
    const QJsonDocument entry = QJsonDocument::fromJson(text.sliced(at, close + 1 - at).toUtf8());
    const std::optional<TGameRecord> record = RecordFrom(entry.object());
    if (entry.isObject() && record && std::max(normal, advanced) >= 0) {
      QList<TGameRecord>& table = reading.tables[advanced > normal ? 1 : 0];
      if (table.size() < TRecords::kPlaces) AddOnce(table, *record);
    }
    at = close + 1;
  }
}

// A whole JSON document.
void ReadDocument(const QJsonObject& root, Reading& reading) {
  const QJsonValue version = root.value(QLatin1String("version"));
  const QJsonValue writeVersion = root.value(QLatin1String("writeVersion"));
  const bool newer = DeclaresNewer(version, writeVersion);
  bool damaged = !WholeNumber(version, kReadVersion, kReadVersion) ||
                 !(writeVersion.isUndefined() || WholeNumber(writeVersion, 1, kWriteVersion));
  for (std::size_t mode = 0; mode < 2; ++mode) {
    const QJsonValue list = root.value(QLatin1String(kModeKeys[mode]));
    if (list.isUndefined()) continue;
    if (!list.isArray()) {
      damaged = true;
      continue;
    }
    const QJsonArray entries = list.toArray();
    if (entries.size() > TRecords::kPlaces) damaged = true;
    for (const auto& value : entries) {
      const std::optional<TGameRecord> record = RecordFrom(value);
      if (!record || !AddOnce(reading.tables[mode], *record)) damaged = true;
    }
  }
  reading.state = newer ? TState::Newer : damaged ? TState::Damaged : TState::Ours;
}

// What stands at `path` now.
Reading Read(const QString& path) {
  Reading reading;
  // Never through a link: the file is written back, and the write would land where it points.
  const player_files::TOpened opened = player_files::Open(path, TRecords::kMaxReadBytes, player_files::TLinks::Refuse);
  switch (opened.check) {
    case player_files::TCheck::Missing: return reading;
    case player_files::TCheck::NotRegular: reading.state = TState::Unusable; return reading;
    case player_files::TCheck::Unreadable: reading.state = TState::Damaged; return reading;
    case player_files::TCheck::Regular:
    case player_files::TCheck::TooLarge: break;
  }
  const QByteArray bytes = opened.file->read(TRecords::kMaxReadBytes + 1);
  const bool whole = bytes.size() <= TRecords::kMaxReadBytes;
  QJsonParseError error{};
  const QJsonDocument document = whole ? QJsonDocument::fromJson(bytes, &error) : QJsonDocument();
  if (whole && error.error == QJsonParseError::NoError && document.isObject()) {
    ReadDocument(document.object(), reading);
  } else {
    reading.state = TState::Damaged;
    Salvage(bytes.left(TRecords::kMaxReadBytes), reading);
  }
  for (QList<TGameRecord>& table : reading.tables) {
    // Entries from before ids get theirs now; they are written with them.
    for (TGameRecord& record : table)
      if (record.id == 0) record.id = TRecords::NewId();
    std::stable_sort(table.begin(), table.end(), &TRecords::Better);
    if (table.size() > TRecords::kPlaces) table.resize(TRecords::kPlaces);
  }
  return reading;
}

// The file as it is on disk with this run's games that are not in it yet, cut to the places.
std::array<QList<TGameRecord>, 2> Merged(const std::array<QList<TGameRecord>, 2>& onDisk,
                                         const std::array<QList<TGameRecord>, 2>& pending) {
  std::array<QList<TGameRecord>, 2> tables = onDisk;
  for (std::size_t mode = 0; mode < 2; ++mode) {
    for (const TGameRecord& record : pending[mode]) AddOnce(tables[mode], record);
    std::stable_sort(tables[mode].begin(), tables[mode].end(), &TRecords::Better);
    if (tables[mode].size() > TRecords::kPlaces) tables[mode].resize(TRecords::kPlaces);
  }
  return tables;
}

std::function<void()>& WriteHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void TRecords::SetWriteHook(std::function<void()> hook) { WriteHook() = std::move(hook); }

TRecords::TRecords(QString path) : path_(path.isEmpty() ? DefaultPath() : std::move(path)) {}

QString TRecords::DefaultPath() {
  // The player's optional files (help.htm, bg.mp3, ...) live in the same folder: a name of its own.
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/records.json");
}

quint64 TRecords::NewId() {
  quint64 id = 0;
  while (id == 0) id = QRandomGenerator::system()->generate64();
  return id;
}

TGameRecord TRecords::AsStored(TGameRecord record) {
  record.finished = record.finished.toUTC();
  const QTime time = record.finished.time();
  record.finished.setTime(QTime(time.hour(), time.minute(), time.second()));
  return record;
}

bool TRecords::Better(const TGameRecord& a, const TGameRecord& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.finished != b.finished) return a.finished < b.finished;
  return a.id < b.id;  // two games alike in all else: an order that every reading agrees on
}

std::optional<QString> TRecords::SetAside() {
  // Never over an earlier copy: each damaged file gets a name of its own, and none is removed.
  for (int copy = 1; copy <= kMaxSetAside; ++copy) {
    const QString aside = path_ + (copy == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(copy));
    if (QFileInfo(aside).exists() || QFileInfo(aside).isSymLink()) continue;
    // On Linux Qt renames without replacing (renameat2 with RENAME_NOREPLACE, else link and
    // unlink): a copy made meanwhile under the same name is not lost either.
    if (QFile::rename(path_, aside)) return QFileInfo(aside).fileName();
    if (!QFileInfo(aside).exists()) return std::nullopt;
  }
  return std::nullopt;
}

bool TRecords::Write(const Tables& tables) {
  // Composed by hand so that the versions come first.
  QByteArray text = "{\n    \"version\": " + QByteArray::number(kReadVersion) +
                    ",\n    \"writeVersion\": " + QByteArray::number(kWriteVersion);
  for (const std::size_t mode : {std::size_t{1}, std::size_t{0}}) {
    QJsonArray entries;
    for (const TGameRecord& record : tables[mode]) entries.append(ToJson(record));
    text += ",\n    \"" + QByteArray(kModeKeys[mode]) + "\": " + QJsonDocument(entries).toJson(QJsonDocument::Compact);
  }
  text += "\n}\n";
  if (WriteHook()) WriteHook()();
  // Written beside the file and renamed over it: a crash or a full disk leaves the old file or
  // the new one, never a part of either.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text);
  return file.commit();
}

void TRecords::Sync(bool locked, bool writeAnyway) {
  const Reading reading = Read(path_);
  bool write = writeAnyway;
  notKept_ = TNotKept::No;
  switch (reading.state) {
    case TState::Unusable:
      notKept_ = TNotKept::Unwritable;
      write = false;
      break;
    case TState::Newer:
      notKept_ = TNotKept::Newer;
      onDisk_ = reading.tables;
      write = false;
      break;
    case TState::Damaged:
      onDisk_ = reading.tables;
      // Set aside and written back only under the lock: another game may be writing it right
      // now. Without it the damage waits for the next write.
      if (!locked) {
        write = false;
        break;
      }
      if (const std::optional<QString> aside = SetAside()) {
        damage_ = TDamage{*aside};
        damageLeftTold_ = false;
        write = true;
      } else {
        // The damaged file stays as it is, and nothing is written over it.
        notKept_ = TNotKept::DamagedLeft;
        if (!damageLeftTold_) damage_ = TDamage{};
        damageLeftTold_ = true;
        write = false;
      }
      break;
    case TState::Absent:
    case TState::Ours:
      onDisk_ = reading.tables;
      damageLeftTold_ = false;
      break;
  }
  if (write) {
    const Tables all = Merged(onDisk_, pending_);
    if (Write(all)) {
      onDisk_ = all;
      pending_ = {};
    } else {
      notKept_ = TNotKept::Unwritable;
    }
  }
  tables_ = Merged(onDisk_, pending_);
}

void TRecords::Load() {
  loaded_ = true;
  QLockFile lock(path_ + QStringLiteral(".lock"));
  bool busy = false;
  const bool locked = Take(lock, busy);
  Sync(locked, false);
}

int TRecords::Enter(TGameMode mode, TGameRecord game) {
  if (!loaded_) Load();
  // Compared with the same game read back from the file: kept as the file keeps it.
  TGameRecord record = AsStored(std::move(game));
  if (record.id == 0) record.id = NewId();
  pending_[static_cast<std::size_t>(mode)].append(record);

  Save();
  const QList<TGameRecord>& table = tables_[static_cast<std::size_t>(mode)];
  for (qsizetype place = 0; place < table.size(); ++place)
    if (table[place].id == record.id) return static_cast<int>(place) + 1;
  return 0;
}

void TRecords::Save() {
  if (!loaded_) Load();
  // Another game may have written since we read, or the player may have deleted or replaced the
  // file: read again under the lock, and write what is there now with this run's new games.
  QLockFile lock(path_ + QStringLiteral(".lock"));
  bool busy = false;
  if (Take(lock, busy)) {
    Sync(true, true);
  } else {
    notKept_ = busy ? TNotKept::Busy : TNotKept::Unwritable;
    tables_ = Merged(onDisk_, pending_);
  }
}

std::optional<TRecords::TDamage> TRecords::TakeDamage() { return std::exchange(damage_, std::nullopt); }
