// The one way a file from the player's side is opened.
#include <QFile>

#include "PlayerData.h"

#ifdef _WIN32
#include <QFileInfo>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace player_files {

namespace {

std::function<void(const QString&)>& SwapHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace

void SetSwapHook(std::function<void(const QString& path)> hook) { SwapHook() = std::move(hook); }

TOpened::TOpened() = default;
TOpened::TOpened(TOpened&&) noexcept = default;
TOpened& TOpened::operator=(TOpened&&) noexcept = default;
TOpened::~TOpened() = default;

#ifndef _WIN32

namespace {

// What stands at a path whose open failed.
TCheck WhyNot(const QByteArray& name, int error) {
  struct stat status {};
  if (::lstat(name.constData(), &status) != 0) return errno == ENOENT ? TCheck::Missing : TCheck::Unreadable;
  // A link refused, a dangling link or a loop: no file of ours.
  if (S_ISLNK(status.st_mode) || error == ELOOP || error == ENOENT) return TCheck::NotRegular;
  return S_ISREG(status.st_mode) ? TCheck::Unreadable : TCheck::NotRegular;
}

}  // namespace

TOpened Open(const QString& path, qint64 maxBytes, TLinks links) {
  TOpened opened;
  const QByteArray name = QFile::encodeName(path);
  // A look by name first, only to leave devices unopened: opening one may act on it (a tape
  // rewinds). What decides is the fstat of what was opened.
  struct stat status {};
  const int lookup = links == TLinks::Follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
  if (lookup == 0 && !S_ISREG(status.st_mode)) {
    opened.check = TCheck::NotRegular;
    return opened;
  }
  if (SwapHook()) SwapHook()(path);
  // O_NONBLOCK: the open of a FIFO put here since the look returns at once; it changes nothing
  // for a regular file, and is cleared before the file is handed on.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == TLinks::Refuse ? O_NOFOLLOW : 0);
  const int fd = ::open(name.constData(), flags);
  if (fd < 0) {
    opened.check = WhyNot(name, errno);
    return opened;
  }
  auto file = std::make_unique<QFile>();
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    opened.check = TCheck::NotRegular;
    return opened;
  }
  const int now = ::fcntl(fd, F_GETFL);
  if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0 ||
      !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    opened.check = TCheck::Unreadable;
    return opened;
  }
  opened.size = status.st_size;
  opened.check = status.st_size > maxBytes ? TCheck::TooLarge : TCheck::Regular;
  opened.file = std::move(file);
  return opened;
}

#else

TOpened Open(const QString& path, qint64 maxBytes, TLinks links) {
  // Windows has no FIFOs in a folder, and a device there is opened by a name of its own; QFile
  // takes the path through the wide calls (a Chinese folder has no narrow spelling). Checked
  // once open: a device opens as a sequential one.
  TOpened opened;
  const QFileInfo info(path);
  if (SwapHook()) SwapHook()(path);
  if (!info.exists() && !info.isSymLink()) return opened;
  if ((links == TLinks::Refuse && info.isSymLink()) || !info.isFile()) {
    opened.check = TCheck::NotRegular;
    return opened;
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) {
    opened.check = TCheck::Unreadable;
    return opened;
  }
  if (file->isSequential()) {
    opened.check = TCheck::NotRegular;
    return opened;
  }
  opened.size = file->size();
  opened.check = opened.size > maxBytes ? TCheck::TooLarge : TCheck::Regular;
  opened.file = std::move(file);
  return opened;
}

#endif

TRead Read(const QString& path, qint64 maxBytes, TLinks links) {
  TRead read;
  TOpened opened = Open(path, maxBytes, links);
  read.check = opened.check;
  if (opened.check != TCheck::Regular) return read;
  // The size may have grown since the fstat: never more than the bound is read.
  read.bytes = opened.file->read(maxBytes + 1);
  if (read.bytes.size() > maxBytes) {
    read.check = TCheck::TooLarge;
    read.bytes.clear();
  }
  return read;
}

}  // namespace player_files
