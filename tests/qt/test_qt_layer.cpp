// The engine's timers on real Qt timers, and the Chinese typeface under the C locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <thread>
#include <utility>
#include <vector>

#include "MainUnit.h"
#include "OptionalFiles.h"
#include "Pictures.h"
#include "QtTimer.h"
#include "Skin.h"

namespace {

// Runs the event loop for `ms` of real time.
void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Real time on a busy machine may pass without this process being scheduled: the loops below
// go on until the ticks they need have come, and this bound only ends a broken timer's test.
constexpr qint64 kGiveUpMs = 10000;

}  // namespace

TEST(QtTimers, RepeatedSettingsDoNotPushTheNextTickBack) {
  TQtTimerService service;
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  TTimer timer(service, "T", 60, [&] { ticks.push_back(clock.elapsed()); });
  clock.start();
  timer.SetEnabled(true);
  // Like a held key's repeats: the same interval again and again must not restart the period.
  // Were it restarted, no tick could come while the repeats go on.
  while (ticks.size() < 2 && clock.elapsed() < kGiveUpMs) {
    RunFor(10);
    timer.SetInterval(60);
    timer.SetEnabled(true);
  }
  timer.SetEnabled(false);
  EXPECT_GE(ticks.size(), 2u) << "ticks came every 60 ms through the repeats";
}

TEST(QtTimers, TheWipeIntervalsArePrecise) {
  // A coarse timer may fire a 51 ms timer 5% early; a precise one never fires early.
  TQtTimerService service;
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  TTimer timer(service, "T", 51, [&] { ticks.push_back(clock.elapsed()); });
  clock.start();
  timer.SetEnabled(true);
  while (ticks.size() < 5 && clock.elapsed() < kGiveUpMs) RunFor(5);
  timer.SetEnabled(false);
  ASSERT_GE(ticks.size(), 4u);
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i], static_cast<qint64>(51 * (i + 1))) << i;
}

TEST(Typeface, ChineseTextUsesASongFaceInTheCLocale) {
#ifdef Q_OS_WIN
  // Qt's offscreen platform on Windows reads no font of the system at all (every family it
  // gives is empty); the faces are the Windows platform's, which needs a display.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    GTEST_SKIP() << "the offscreen platform has no fonts on Windows";
  }
#endif
  // As at the program's start: the font database is filled on a second thread while this one
  // lays out text.
  std::thread ahead(PrepareFonts);
  const QFont font = SongFont(12);
  const QFontInfo info(font);
  EXPECT_EQ(info.pixelSize(), 12);
  EXPECT_TRUE(info.family().contains(QStringLiteral("Ming")) || info.family().contains(QStringLiteral("Song")) ||
              info.family().contains(QStringLiteral("Serif CJK")))
      << info.family().toStdString();
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'游'));
  ahead.join();
}

namespace {

// A 24-bit BMP by hand: odd width so every row carries padding; top-down when `topDown`.
QByteArray Bmp24(const QImage& image, bool topDown) {
  const int w = image.width();
  const int h = image.height();
  const int stride = (w * 3 + 3) / 4 * 4;
  QByteArray bytes(54 + stride * h, '\0');
  auto put32 = [&bytes](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<quint32>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<quint32>(w));
  put32(22, static_cast<quint32>(topDown ? -h : h));
  bytes[26] = 1;
  bytes[28] = 24;
  for (int y = 0; y < h; ++y) {
    const int row = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int at = 54 + row * stride + x * 3;
      bytes[at] = static_cast<char>(qBlue(pixel));
      bytes[at + 1] = static_cast<char>(qGreen(pixel));
      bytes[at + 2] = static_cast<char>(qRed(pixel));
    }
  }
  return bytes;
}

}  // namespace

TEST(Pictures, TheDirectBmpPathKeepsEveryPixelAndRefusesMissingRows) {
  QImage image(5, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(40 * x, 80 * y, 10 + x + y));
  for (bool topDown : {false, true}) {
    const QByteArray bytes = Bmp24(image, topDown);
    EXPECT_EQ(optional_files::DecodePicture(bytes), image) << "top-down " << topDown;
    EXPECT_TRUE(optional_files::DecodePicture(bytes.left(bytes.size() - 1)).isNull()) << "a row cut short";
  }
  // The built-in skin goes the same way.
  EXPECT_EQ(optional_files::LoadPicture(QStringLiteral(":/bitmaps/skin.bmp")).size(), QSize(363, 471));
}

TEST(Pictures, WideningRepeatsTheBandOnlyWhereThePictureCanGrow) {
  QImage image(5, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(40 * x, 80 * y, 7));
  const QByteArray bytes = Bmp24(image, false);
  struct Case {
    optional_files::Widening widen;
    std::vector<int> columns;  // the source column of each output column
  };
  const std::vector<Case> cases = {
      {{1, 7}, {0, 1, 2, 1, 2, 3, 4}},  // columns 1 and 2 shown twice
      {{3, 6}, {0, 1, 2, 3, 3, 4}},
      {{0, 5}, {0, 1, 2, 3, 4}},  // not wider: as it stands
      {{4, 7}, {0, 1, 2, 3, 4}},  // the band would run past the edge
  };
  for (const Case& c : cases) {
    const QImage widened = optional_files::DecodePicture(bytes, c.widen);
    ASSERT_EQ(widened.size(), QSize(static_cast<int>(c.columns.size()), 2)) << c.widen.at << " " << c.widen.toWidth;
    for (int y = 0; y < 2; ++y)
      for (std::size_t x = 0; x < c.columns.size(); ++x)
        EXPECT_EQ(widened.pixel(static_cast<int>(x), y), image.pixel(c.columns[x], y)) << x << "," << y;
  }
  // The board background has a drawing made for the board at ratio 1; other sizes start from
  // the plain picture or the twice-size one.
  for (const auto& [device, picture] : std::vector<std::pair<QSize, QSize>>{
           {{240, 420}, {240, 420}}, {{300, 525}, {306, 549}}, {{480, 840}, {612, 1098}}})
    EXPECT_EQ(BitmapForSize("back", device).size(), picture) << device.width();
  // The skin fills the window: its two plain columns at 97 are shown twice.
  const QImage skin = LoadSkin();
  const QImage plain = optional_files::LoadPicture(QStringLiteral(":/bitmaps/skin.bmp"));
  ASSERT_EQ(skin.size(), QSize(365, 471));
  for (int y : {0, 200, 470})
    for (int x : {0, 98, 99, 100, 364})
      EXPECT_EQ(skin.pixel(x, y), plain.pixel(x < 99 ? x : x - 2, y)) << x << "," << y;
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
