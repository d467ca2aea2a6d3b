// The engine's timers on real Qt timers, and the Chinese typeface under the C locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <vector>

#include "MainUnit.h"
#include "QtTimer.h"

namespace {

// Runs the event loop for `ms` of real time.
void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

TEST(QtTimers, RepeatedSettingsDoNotPushTheNextTickBack) {
  TQtTimerService service;
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  TTimer timer(service, "T", 60, [&] { ticks.push_back(clock.elapsed()); });
  clock.start();
  timer.SetEnabled(true);
  // Like a held key's repeats: the same interval again and again must not restart the period.
  for (int i = 0; i < 10; ++i) {
    RunFor(10);
    timer.SetInterval(60);
    timer.SetEnabled(true);
  }
  RunFor(30);
  timer.SetEnabled(false);
  ASSERT_GE(ticks.size(), 1u);
  EXPECT_LT(ticks.front(), 100) << "the first tick came one interval after the start";
}

TEST(QtTimers, TheWipeIntervalsArePrecise) {
  // A coarse timer may fire a 51 ms timer 5% early; a precise one never fires early.
  TQtTimerService service;
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  TTimer timer(service, "T", 51, [&] { ticks.push_back(clock.elapsed()); });
  clock.start();
  timer.SetEnabled(true);
  RunFor(51 * 5 + 25);
  timer.SetEnabled(false);
  ASSERT_GE(ticks.size(), 4u);
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i], static_cast<qint64>(51 * (i + 1))) << i;
}

TEST(Typeface, ChineseTextUsesASongFaceInTheCLocale) {
  const QFont font = SongFont(12);
  const QFontInfo info(font);
  EXPECT_EQ(info.pixelSize(), 12);
  EXPECT_TRUE(info.family().contains(QStringLiteral("Ming")) || info.family().contains(QStringLiteral("Song")) ||
              info.family().contains(QStringLiteral("Serif CJK")))
      << info.family().toStdString();
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'游'));
}

int main(int argc, char* argv[]) {
  // Test discovery runs this at build time, without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The C locale of CI is the case that matters for the typeface.
  qputenv("LC_ALL", "C");
  qputenv("LANG", "C");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
