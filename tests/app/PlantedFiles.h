// What the player-data tests put where a file of the game's should be, on each platform: links
// by the platform's own call (Qt's link() makes a shortcut on Windows). Windows has no named
// pipe or device node in a folder, nor /dev/zero to point at; its pipes and devices by name are
// PlayerPlaces.DevicesAndPipesAreNeverFiles.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#endif

// A symbolic link at `link` to `target`. On Windows it must stand there as a link afterwards:
// wine 8's CreateSymbolicLinkW says it made one and makes nothing.
inline bool MakeSymlink(const QString& target, const QString& link) {
#ifdef _WIN32
  const std::wstring name = QDir::toNativeSeparators(link).toStdWString();
  if (CreateSymbolicLinkW(name.c_str(), QDir::toNativeSeparators(target).toStdWString().c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0)
    return false;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  return QFile::link(target, link);
#endif
}

// Whether this account may make symbolic links at all: always on POSIX; on Windows only with
// the privilege or developer mode, and never under wine 8. The link rows are left out otherwise.
inline bool CanMakeSymlinks() {
  static const bool can = [] {
    QTemporaryDir dir;
    return dir.isValid() && MakeSymlink(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("link")));
  }();
  return can;
}

inline constexpr const char* kNoLinksHere = "the rows with links left out: no symbolic link can be made here";
