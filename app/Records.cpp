// The best games' file: a bounded, defensive read, and atomic writes under a lock.
#include "Records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Texts.h"

namespace {

// Another game writing its records holds the lock for a few milliseconds; a lock held longer
// belongs to a game that hangs, and the records then last for this run.
constexpr int kLockWaitMs = 500;
// A lock whose owner cannot be told (a game killed while it made the lock) is old after this.
// A lock that names a game no longer running is taken over at once.
constexpr int kStaleLockMs = 3000;
// Bounds beyond which a number was not written by a game.
constexpr double kMaxScore = 999999999;
constexpr double kMaxSeconds = 366.0 * 24 * 3600;

const char* const kModeKeys[] = {"normal", "advanced"};

bool WholeNumber(const QJsonValue& value, double min, double max) {
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && number >= min && number <= max && std::floor(number) == number;
}

bool KnownTitle(const QString& title) {
  for (int level = 0; level <= 5; ++level)
    if (title == LevelTitle(level)) return true;
  return false;
}

// A record as the game writes it, or nothing.
std::optional<TGameRecord> RecordFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject entry = value.toObject();
  const QJsonValue score = entry.value(QLatin1String("score"));
  const QJsonValue stars = entry.value(QLatin1String("stars"));
  const QJsonValue title = entry.value(QLatin1String("title"));
  const QJsonValue finished = entry.value(QLatin1String("finished"));
  const QJsonValue seconds = entry.value(QLatin1String("seconds"));
  if (!WholeNumber(score, 0, kMaxScore) || !WholeNumber(seconds, 0, kMaxSeconds)) return std::nullopt;
  TGameRecord record;
  record.score = static_cast<int>(score.toDouble());
  record.seconds = static_cast<qint64>(seconds.toDouble());
  if (!WholeNumber(stars, 0, kMaxScore) || static_cast<int>(stars.toDouble()) != record.score / 1000)
    return std::nullopt;
  record.stars = record.score / 1000;
  if (!title.isString() || !KnownTitle(title.toString())) return std::nullopt;
  record.title = title.toString();
  if (!finished.isString()) return std::nullopt;
  record.finished = QDateTime::fromString(finished.toString(), Qt::ISODate).toUTC();
  if (!record.finished.isValid() || record.finished.date().year() < 2000 || record.finished.date().year() > 9999)
    return std::nullopt;
  return record;
}

QJsonObject ToJson(const TGameRecord& record) {
  return QJsonObject{
      {QStringLiteral("score"), record.score},
      {QStringLiteral("stars"), record.stars},
      {QStringLiteral("title"), record.title},
      {QStringLiteral("finished"), record.finished.toUTC().toString(Qt::ISODate)},
      {QStringLiteral("seconds"), static_cast<double>(record.seconds)},
  };
}

// Every write is made holding the lock beside the file, which is made where the file goes.
bool Take(QLockFile& lock) {
  QDir().mkpath(QFileInfo(lock.fileName()).absolutePath());
  lock.setStaleLockTime(kStaleLockMs);
  return lock.tryLock(kLockWaitMs);
}

// The file's bytes, at most one more than the bound; nothing when no regular file can be opened.
// On POSIX the file is opened without blocking and checked as opened, so that a pipe put in its
// place after the look cannot hold the game.
std::optional<QByteArray> ReadHead(const QString& path) {
  QFile file;
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
#else
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
#endif
  return file.read(TRecords::kMaxFileBytes + 1);
}

}  // namespace

TRecords::TRecords(QString path) : path_(path.isEmpty() ? DefaultPath() : std::move(path)) {}

QString TRecords::DefaultPath() {
  // The player's optional files (help.htm, bg.mp3, ...) live in the same folder: a name of its own.
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/records.json");
}

TGameRecord TRecords::AsStored(TGameRecord record) {
  record.finished = record.finished.toUTC();
  const QTime time = record.finished.time();
  record.finished.setTime(QTime(time.hour(), time.minute(), time.second()));
  record.stars = record.score / 1000;
  return record;
}

bool TRecords::Better(const TGameRecord& a, const TGameRecord& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.finished < b.finished;
}

void TRecords::Merge(QList<TGameRecord>& into, const QList<TGameRecord>& from) {
  for (const TGameRecord& record : from)
    if (!into.contains(record)) into.append(record);
  std::stable_sort(into.begin(), into.end(), &TRecords::Better);
  if (into.size() > kPlaces) into.resize(kPlaces);
}

TRecords::Reading TRecords::Read() const {
  Reading reading;
  const QFileInfo info(path_);
  if (!info.exists()) {
    // A dangling link would have our write follow it wherever it points.
    reading.unusable = info.isSymLink();
    return reading;
  }
  // A directory, pipe, socket or device in the file's place: ours cannot stand there.
  if (!info.isFile()) {
    reading.unusable = true;
    return reading;
  }
  const std::optional<QByteArray> bytes = ReadHead(path_);
  if (!bytes || bytes->size() > kMaxFileBytes) {
    reading.damaged = true;  // unreadable or too large: nothing of it can be trusted
    return reading;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    reading.damaged = true;
    return reading;
  }
  const QJsonObject root = document.object();
  // Another version's file (a newer game's, say) is not ours to read or to overwrite.
  if (!WholeNumber(root.value(QLatin1String("version")), kVersion, kVersion)) {
    reading.damaged = true;
    return reading;
  }
  for (std::size_t mode = 0; mode < 2; ++mode) {
    const QJsonValue list = root.value(QLatin1String(kModeKeys[mode]));
    if (list.isUndefined()) continue;
    if (!list.isArray()) {
      reading.damaged = true;
      continue;
    }
    const QJsonArray entries = list.toArray();
    if (entries.size() > kPlaces) reading.damaged = true;
    QList<TGameRecord>& table = reading.tables[mode];
    for (const auto& value : entries) {
      const std::optional<TGameRecord> record = RecordFrom(value);
      if (!record || table.contains(*record)) {
        reading.damaged = true;
        continue;
      }
      table.append(*record);
    }
    Merge(table, {});
  }
  return reading;
}

void TRecords::SetAside() {
  const QString aside = path_ + QStringLiteral(".bad");
  QFile::remove(aside);
  QFile::rename(path_, aside);
}

bool TRecords::Write() {
  QJsonObject root{{QStringLiteral("version"), kVersion}};
  for (std::size_t mode = 0; mode < 2; ++mode) {
    QJsonArray entries;
    for (const TGameRecord& record : tables_[mode]) entries.append(ToJson(record));
    root.insert(QLatin1String(kModeKeys[mode]), entries);
  }
  // Written beside the file and renamed over it: a crash or a full disk leaves the old file or
  // the new one, never a part of either.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  return file.commit();
}

void TRecords::Load() {
  loaded_ = true;
  QLockFile lock(path_ + QStringLiteral(".lock"));
  const bool locked = Take(lock);
  const Reading reading = Read();
  if (reading.unusable) {
    kept_ = false;
    return;
  }
  for (std::size_t mode = 0; mode < 2; ++mode) Merge(tables_[mode], reading.tables[mode]);
  if (!reading.damaged) return;
  foundDamage_ = true;
  // Set aside and written back only under the lock: another game may be writing it right now.
  if (!locked) return;
  SetAside();
  kept_ = Write();
}

int TRecords::Enter(TGameMode mode, const TGameRecord& entered) {
  if (!loaded_) Load();
  // Compared with the same game read back from the file: kept as the file keeps it.
  const TGameRecord record = AsStored(entered);
  QList<TGameRecord>& table = tables_[static_cast<std::size_t>(mode)];
  Merge(table, {record});

  // Another game may have written since we read: read again under the lock, merge, write.
  QLockFile lock(path_ + QStringLiteral(".lock"));
  if (Take(lock)) {
    const Reading reading = Read();
    if (reading.unusable) {
      kept_ = false;
    } else {
      for (std::size_t m = 0; m < 2; ++m) Merge(tables_[m], reading.tables[m]);
      if (reading.damaged) SetAside();
      kept_ = Write();
    }
  } else {
    kept_ = false;
  }
  const qsizetype place = table.indexOf(record);
  return place < 0 ? 0 : static_cast<int>(place) + 1;
}
