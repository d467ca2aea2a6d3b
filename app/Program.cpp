// The program's windows and the order in which they are built.
#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>

#include "AboutUint.h"
#include "DesktopOpener.h"
#include "Platform.h"
#include "Translations.h"
#include "Unit1.h"

void TVexaProgram::SetUpApplication() {
  // No display name: Qt would append it to every window title, boxes included.
  QApplication::setApplicationName(QStringLiteral("vexa"));
  InstallChineseTranslations();
  QApplication::setFont(SongFont(12));
  // A picture that claims to be enormous is refused before it is decoded.
  QImageReader::setAllocationLimit(64);
}

TVexaProgram::TVexaProgram(TMainFram::Options options) : mainFram_(options) {
  // The About and news windows cost a sixth of the start-up and are not seen before the news
  // pops up a second later, so they wait for the first frame. The news page still starts
  // loading long before its window is shown.
  QObject::connect(&mainFram_, &TMainFram::firstFrameShown, &mainFram_, [this] {
    // Decoding the icon is work the first frame need not wait for either.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/vexa.png")));
    aboutBox_ = new TAboutBox(&mainFram_);
    // Under a Wayland compositor the program cannot place its windows, natively or through
    // XWayland, and a new window gets the keyboard: sway put the news window in the middle of
    // the screen, over the board, with the focus. There it does not pop up by itself; its page
    // loads all the same, for the menu's 游戏秘籍.
    newsWindow_ = new TForm1(&mainFram_);
    // The page's links leave as F1's help does: through the desktop's opener, found on the
    // absolute entries of PATH only, and the browser gets the same environment. A link that
    // cannot be opened simply opens nothing.
    auto* opener = new TDesktopOpener(newsWindow_);
    newsWindow_->WebBrowser1->setUrlOpener([opener](const QUrl& url) { opener->Open(url); });
    newsWindow_->SetPopsUp(!platform::CompositorPlacesWindows());
    mainFram_.SetSideWindows(aboutBox_, newsWindow_);
  });
}
