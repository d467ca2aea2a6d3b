// Runs the side-window tests inside one QApplication.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <gtest/gtest.h>

#include "NewsView.h"

int main(int argc, char** argv) {
  // Run again as a news program that answers with a file's bytes, whatever it is asked.
  if (const QByteArray answer = qgetenv("VEXA_NEWS_ANSWER_FILE"); !answer.isEmpty()) {
    QFile file(QFile::decodeName(answer));
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QFile out;
    if (!file.open(QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)) return 1;
    out.write(file.readAll());
    return 0;
  }
  // These tests never need a display, whoever runs them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The news program as built, wherever the tests run from.
  NewsView::setDefaultProgram(QStringLiteral(VEXA_NEWS_PROGRAM_PATH));
  // Run again as a game that loads this page and is then killed: it says its news program's
  // process id and waits.
  if (const QString url = qEnvironmentVariable("VEXA_NEWS_CHILD_URL"); !url.isEmpty()) {
    NewsView view;
    view.setTimeout(std::chrono::seconds(60));
    view.navigate(QUrl(url));
    const QProcess* program = view.findChild<QProcess*>();
    std::printf("%lld\n", program != nullptr ? static_cast<long long>(program->processId()) : 0LL);
    std::fflush(stdout);
    return QApplication::exec();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
