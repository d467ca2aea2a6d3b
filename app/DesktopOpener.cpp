// Opening a file or a link with the desktop's own program.
#include "DesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <string>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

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
#elif defined(Q_OS_WIN)
  // The shell's own opener (what QDesktopServices calls on Windows, but without the platform
  // plugin in between): a web address goes to the browser, a local file to the program the
  // player chose for its kind. Only those two leave the game, the file by its wide name (a
  // Chinese folder has no narrow one); anything else the shell would run is refused. Whether
  // the shell found something to open it with is known when the call returns: the answer
  // comes from the event loop, as it does from the opener's process elsewhere.
  const QString scheme = url.scheme().toLower();
  std::wstring target;
  if (url.isLocalFile())
    target = QDir::toNativeSeparators(url.toLocalFile()).toStdWString();
  else if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
    target = url.toString(QUrl::FullyEncoded).toStdWString();
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"open";
  execute.lpFile = target.c_str();
  execute.nShow = SW_SHOWNORMAL;
  const bool opened = !target.empty() && ShellExecuteExW(&execute) != 0;
  if (!opened)
    QMetaObject::invokeMethod(
        this, [this, url] { emit failed(url); }, Qt::QueuedConnection);
#else
  if (!QDesktopServices::openUrl(url)) emit failed(url);
#endif
}
