// Program start: the application, then the main window, the About window and the news window.
#include <QApplication>
#include <QIcon>
#include <QImageReader>

#include "AboutUint.h"
#include "MainUnit.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  // GStreamer is the media backend that copes with a machine without audio output.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vexa"));
  QApplication::setApplicationDisplayName(QStringLiteral("单机 Vexa"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/vexa.png")));
  QApplication::setFont(SongFont(12));
  // A picture that claims to be enormous is refused before it is decoded.
  QImageReader::setAllocationLimit(64);

  TMainFram mainFram;
  TAboutBox aboutBox;
  TForm1 newsWindow;
  mainFram.SetSideWindows(&aboutBox, &newsWindow);
  mainFram.show();
  return QApplication::exec();
}
