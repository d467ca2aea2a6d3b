// Opening a file or a link with the desktop's own program.
#include "DesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

QString TDesktopOpener::FindOpener() {
  QStringList path;
  for (const QString& entry : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(entry)) path << entry;
  return QStandardPaths::findExecutable(QStringLiteral("xdg-open"), path);
}

void TDesktopOpener::Open(const QUrl& url) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // QDesktopServices starts xdg-open and never hears whether anything could open the document;
  // run it ourselves and listen for its answer.
  const QString opener = FindOpener();
  if (opener.isEmpty()) {
    emit failed(url);
    return;
  }
  auto* process = new QProcess(this);
  process->setProgram(opener);
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer sinceStart;
  sinceStart.start();
  connect(process, &QProcess::errorOccurred, this, [this, process, url](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    emit failed(url);
    process->deleteLater();
  });
  connect(process, &QProcess::finished, this, [this, process, url, sinceStart](int code, QProcess::ExitStatus status) {
    if ((status != QProcess::NormalExit || code != 0) && !sinceStart.hasExpired(verdictWindowMs)) emit failed(url);
    process->deleteLater();
  });
  process->start();
#else
  if (!QDesktopServices::openUrl(url)) emit failed(url);
#endif
}
