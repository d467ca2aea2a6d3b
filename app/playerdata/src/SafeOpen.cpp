// The one way a file from the player's side is opened.
#include <QFile>

#include "PlayerData.h"

#ifdef _WIN32
#include <QDir>

#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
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

namespace {

// What stands at a path, by name, never following a link (as lstat): the attributes, or
// INVALID_FILE_ATTRIBUTES with the error left in GetLastError.
DWORD LookAt(const std::wstring& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) != 0 ? data.dwFileAttributes
                                                                               : INVALID_FILE_ATTRIBUTES;
}

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// What stands at a path whose open failed.
TCheck WhyNot(const std::wstring& name, DWORD error) {
  const DWORD attributes = LookAt(name);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return IsMissingError(GetLastError()) ? TCheck::Missing : TCheck::Unreadable;
  // A link refused, a dangling link or a loop, a folder: no file of ours.
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 || IsMissingError(error))
    return TCheck::NotRegular;
  return TCheck::Unreadable;
}

}  // namespace

TOpened Open(const QString& path, qint64 maxBytes, TLinks links) {
  // Through the wide calls, which every name has (a Chinese folder has no spelling in the
  // system's code page), and judged by what was opened, as on POSIX.
  TOpened opened;
  const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
  // A look by name first, only to leave folders and what a link stands for unopened. What
  // decides is what the handle says.
  const DWORD attributes = LookAt(name);
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (link && links == TLinks::Refuse))) {
    opened.check = TCheck::NotRegular;
    return opened;
  }
  if (SwapHook()) SwapHook()(path);
  // FILE_FLAG_OPEN_REPARSE_POINT where links are refused (POSIX's O_NOFOLLOW): a link swapped in
  // is opened itself and seen below. Sharing everything: the player may replace or delete the
  // file while it is read, as on POSIX. Not inherited by anything the game starts.
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | (links == TLinks::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    opened.check = WhyNot(name, GetLastError());
    return opened;
  }
  // A file on a disk (not a pipe, console or other device), neither a folder nor a link.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    opened.check = TCheck::NotRegular;
    return opened;
  }
  const qint64 size = static_cast<qint64>((static_cast<quint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  // The handle becomes a descriptor, and the descriptor the QFile's; closing the QFile closes both.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    opened.check = TCheck::Unreadable;
    return opened;
  }
  auto file = std::make_unique<QFile>();
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    _close(fd);
    opened.check = TCheck::Unreadable;
    return opened;
  }
  opened.size = size;
  opened.check = size > maxBytes ? TCheck::TooLarge : TCheck::Regular;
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
