// OpenAL Soft's periods, set through a configuration file of the program's own.
#include "AudioSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vexa_audio {

QByteArray MixConfig(MixPeriods periods) {
  return "# Written by Vexa for itself while it runs (ALSOFT_CONF set by the player replaces it).\n"
         "[general]\n"
         "period_size = " +
         QByteArray::number(periods.frames) + "\nperiods = " + QByteArray::number(periods.count) + '\n';
}

bool SetsMixPeriods(const QByteArray& config) {
  bool general = true;  // keys before any section header are general ones
  for (QByteArray line : config.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      general = line.compare("[general]", Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (!general || eq < 0) continue;
    const QByteArray key = line.left(eq).trimmed().toLower();
    if ((key == "period_size" || key == "periods") && !line.mid(eq + 1).trimmed().isEmpty()) return true;
  }
  return false;
}

namespace {

// The files OpenAL Soft 1.19 reads on Linux before ALSOFT_CONF.
QStringList OpenAlConfigFiles() {
  QStringList files{QStringLiteral("/etc/openal/alsoft.conf")};
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    files << dir + QStringLiteral("/alsoft.conf");
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty()) files << home + QStringLiteral("/.alsoftrc");
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (configHome.isEmpty() && !home.isEmpty()) configHome = home + QStringLiteral("/.config");
  if (!configHome.isEmpty()) files << configHome + QStringLiteral("/alsoft.conf");
  return files;
}

bool PlayerSetsPeriods() {
  if (!qEnvironmentVariableIsEmpty("ALSOFT_CONF")) return true;
  for (const QString& path : OpenAlConfigFiles()) {
    QFile file(path);
    // A configuration is a few lines; anything larger is not read whole.
    if (file.open(QIODevice::ReadOnly) && SetsMixPeriods(file.read(1 << 16))) return true;
  }
  return false;
}

// The file written, set once before any thread starts.
QByteArray& OwnConfigPath() {
  static QByteArray path;
  return path;
}
std::atomic<bool> ownConfigRemoved{false};

QString WriteOwnConfig() {
  // The per-user runtime directory when there is one (private, in memory), else the temporary
  // directory; never the current directory, which holds the player's files.
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  QTemporaryFile file(QDir(dir).filePath(QStringLiteral("vexa-alsoft-XXXXXX.conf")));
  const QByteArray text = MixConfig(kMixPeriods);
  if (!file.open()) return {};
  if (file.write(text) != text.size() || !file.flush()) return {};  // removed with `file`
  // Removed as soon as OpenAL Soft has read it, or at exit.
  file.setAutoRemove(false);
  file.close();
  OwnConfigPath() = QFile::encodeName(file.fileName());
  std::atexit(RemoveOwnMixSettingsFile);
  return file.fileName();
}

}  // namespace

QString UseOwnMixSettings() {
  static const QString written = [] {
    if (PlayerSetsPeriods()) return QString();
    QString path = WriteOwnConfig();
    if (!path.isEmpty()) qputenv("ALSOFT_CONF", QFile::encodeName(path));
    return path;
  }();
  return written;
}

void RemoveOwnMixSettingsFile() {
  if (OwnConfigPath().isEmpty() || ownConfigRemoved.exchange(true)) return;
  std::remove(OwnConfigPath().constData());
}

QProcessEnvironment ChildEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!OwnConfigPath().isEmpty() &&
      environment.value(QStringLiteral("ALSOFT_CONF")) == QFile::decodeName(OwnConfigPath()))
    environment.remove(QStringLiteral("ALSOFT_CONF"));
  return environment;
}

}  // namespace vexa_audio
