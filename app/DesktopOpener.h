// Opening a file or a link with the desktop's own program (xdg-open), and telling the player
// when it cannot be opened, only while that answer still belongs to what they asked for.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class TDesktopOpener final : public QObject {
  Q_OBJECT
 public:
  explicit TDesktopOpener(QObject* parent = nullptr) : QObject(parent) {}

  // How long after the start an opener's failure is still reported. Some openers stay until the
  // browser they started is closed; a failure that comes later belongs to no request the player
  // remembers, and a message then would pop up over a later game.
  int verdictWindowMs = 3000;

  // Starts the desktop's opener on `url` and returns at once. failed() comes when there is no
  // opener, it cannot start, or it crashes or exits with an error within the verdict window.
  void Open(const QUrl& url);

  // The desktop's opener, searched on the absolute entries of PATH only: a relative entry would
  // let the current directory (the player's folder) supply the program. Empty if none.
  static QString FindOpener();

 signals:
  void failed(const QUrl& url);
};
