// The menu's choices in an INI file, read one value at a time and never trusted.
#include "Choices.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Ours is a few lines; anything larger was not written by us and is not read.
constexpr qint64 kMaxFileBytes = 64 * 1024;

const QString kGroup = QStringLiteral("choices/");

}  // namespace

QString TChoices::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/vexa.ini");
}

TChoices::TChoices(QString path) {
  if (path.isEmpty()) path = DefaultPath();
  // QSettings reads whatever stands at the path: a pipe would block the start, a device never
  // ends. Only a regular file of our size (or none yet) is used.
  const QFileInfo info(path);
  if (info.exists() && (!info.isFile() || info.size() > kMaxFileBytes)) return;
  if (!info.exists() && info.isSymLink()) return;  // a dangling link: not ours to follow
  settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

TChoices::~TChoices() = default;

TChoiceValues TChoices::Load() const {
  TChoiceValues values;
  if (settings_ == nullptr) return values;
  // An INI file holds text: a value is taken only when it is one of the words we write.
  auto flag = [this](const char* key, bool& value) {
    const QString text = settings_->value(kGroup + QLatin1String(key)).toString();
    if (text == QLatin1String("true")) value = true;
    if (text == QLatin1String("false")) value = false;
  };
  flag("clearEffect", values.clearEffect);
  flag("music", values.music);
  flag("effects", values.effects);
  flag("advanced", values.advanced);
  values.speed = settings_->value(kGroup + QStringLiteral("speed")).toString();
  const QString rotation = settings_->value(kGroup + QStringLiteral("rotation")).toString();
  if (rotation == QLatin1String("clockwise")) values.clockwise = true;
  if (rotation == QLatin1String("counterclockwise")) values.clockwise = false;
  return values;
}

void TChoices::SetClockwise(bool on) {
  Keep("rotation", on ? QStringLiteral("clockwise") : QStringLiteral("counterclockwise"));
}

void TChoices::Keep(const char* key, const QString& value) {
  if (settings_ != nullptr) settings_->setValue(kGroup + QLatin1String(key), value);
}

void TChoices::Flush() {
  if (settings_ != nullptr) settings_->sync();
}
