// The menu's choices in an INI file: read through the one safe open, one value at a time and
// never trusted; written back atomically, only the choices changed.
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "PlayerData.h"

namespace {

const QByteArray kSection = "[choices]";

// The file's lines, or nothing where no file of ours stands there. A missing file is empty.
std::optional<QList<QByteArray>> Lines(const QString& path) {
  // Not through a link: the file is written back, and the write would land where it points.
  const player_files::TRead read = player_files::Read(path, TChoices::kMaxFileBytes, player_files::TLinks::Refuse);
  if (read.check == player_files::TCheck::Missing) return QList<QByteArray>();
  if (read.check != player_files::TCheck::Regular) return std::nullopt;
  QList<QByteArray> lines = read.bytes.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool IsSection(const QByteArray& line) { return line.trimmed().startsWith('['); }

// The key of a `key=value` line, or nothing.
QByteArray KeyOf(const QByteArray& line) {
  const qsizetype equals = line.indexOf('=');
  return equals <= 0 ? QByteArray() : line.left(equals).trimmed();
}

}  // namespace

QString TChoices::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/vexa.ini");
}

TChoices::TChoices(QString path) : path_(path.isEmpty() ? DefaultPath() : std::move(path)) {
  const std::optional<QList<QByteArray>> lines = Lines(path_);
  usable_ = lines.has_value();
  bool inChoices = false;
  for (const QByteArray& line : lines.value_or(QList<QByteArray>())) {
    if (IsSection(line)) inChoices = line.trimmed() == kSection;
    const QByteArray key = KeyOf(line);
    if (inChoices && !key.isEmpty())
      read_.append({QString::fromUtf8(key), QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed())});
  }
  flushSoon_ = std::make_unique<QTimer>();
  flushSoon_->setSingleShot(true);
  flushSoon_->setInterval(0);
  QObject::connect(flushSoon_.get(), &QTimer::timeout, [this] { Flush(); });
}

TChoices::~TChoices() { Flush(); }

TChoiceValues TChoices::Load() const {
  TChoiceValues values;
  auto text = [this](const char* key) {
    for (const auto& [name, value] : read_)
      if (name == QLatin1String(key)) return value;
    return QString();
  };
  // An INI file holds text: a value is taken only when it is one of the words we write.
  auto flag = [&](const char* key, bool& value) {
    const QString word = text(key);
    if (word == QLatin1String("true")) value = true;
    if (word == QLatin1String("false")) value = false;
  };
  flag("clearEffect", values.clearEffect);
  flag("music", values.music);
  flag("effects", values.effects);
  flag("advanced", values.advanced);
  values.speed = text("speed");
  const QString rotation = text("rotation");
  if (rotation == QLatin1String("clockwise")) values.clockwise = true;
  if (rotation == QLatin1String("counterclockwise")) values.clockwise = false;
  return values;
}

void TChoices::SetClockwise(bool on) {
  Keep("rotation", on ? QStringLiteral("clockwise") : QStringLiteral("counterclockwise"));
}

void TChoices::Keep(const char* key, const QString& value) {
  if (!usable_) return;
  const QString name = QLatin1String(key);
  auto same = [&name](const std::pair<QString, QString>& change) { return change.first == name; };
  changed_.erase(std::remove_if(changed_.begin(), changed_.end(), same), changed_.end());
  changed_.append({name, value});
  flushSoon_->start();
}

void TChoices::Flush() {
  if (changed_.isEmpty()) return;
  // Into the file as it stands now: what another game or the player changed meanwhile stays.
  std::optional<QList<QByteArray>> lines = Lines(path_);
  if (!lines) {
    usable_ = false;
    changed_.clear();
    return;
  }
  qsizetype section = -1;
  for (qsizetype i = 0; i < lines->size(); ++i)
    if (lines->at(i).trimmed() == kSection) section = i;
  if (section < 0) {
    lines->append(kSection);
    section = lines->size() - 1;
  }
  qsizetype end = section + 1;
  while (end < lines->size() && !IsSection(lines->at(end))) ++end;
  for (const auto& [name, value] : changed_) {
    const QByteArray line = name.toUtf8() + '=' + value.toUtf8();
    qsizetype found = -1;
    for (qsizetype i = section + 1; i < end && found < 0; ++i)
      if (KeyOf(lines->at(i)) == name.toUtf8()) found = i;
    if (found >= 0) {
      (*lines)[found] = line;
    } else {
      lines->insert(end, line);
      ++end;
    }
  }
  changed_.clear();
  // Written beside the file and renamed over it: a crash leaves the old file or the new one.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  for (const QByteArray& line : *lines) file.write(line + '\n');
  file.commit();
}
