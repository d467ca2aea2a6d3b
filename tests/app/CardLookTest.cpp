// Our boxes share one card: its edge, its title face and its OK button come out the same in
// every device pixel in the About box and the records box, at whatever ratio the screen has
// (the app.card_scale.* runs set it).
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

#include "AboutUint.h"
#include "RecordsBox.h"

namespace {

// The box as the screen shows it, in device pixels; shown alone and active, as a player sees it.
QImage Shot(QDialog& box) {
  box.show();
  box.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
  QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  box.hide();
  return shot;
}

// `logical` in device pixels, from its own corner: edges at the same fraction of a pixel round
// alike in both boxes.
QImage Part(const QImage& shot, QRect logical, qreal ratio) {
  const int left = static_cast<int>(std::floor(logical.left() * ratio));
  const int top = static_cast<int>(std::floor(logical.top() * ratio));
  const int width = static_cast<int>(std::ceil(logical.width() * ratio));
  const int height = static_cast<int>(std::ceil(logical.height() * ratio));
  return shot.copy(left, top, width, height);
}

// Something is drawn there: not one colour all over (two empty places would compare equal).
bool Drawn(const QImage& part) {
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      if (part.pixel(x, y) != part.pixel(0, 0)) return true;
  return false;
}

TEST(CardLook, TheAboutAndRecordsBoxesShareTheirCardPixelForPixel) {
  TAboutBox about;
  TRecordsBox records;
  // The title face is compared on the same words.
  auto* title = records.findChild<QLabel*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  title->setText(about.ProductName->text());

  const QImage a = Shot(about);
  const QImage r = Shot(records);
  const qreal ratio = about.devicePixelRatioF();
  SCOPED_TRACE(ratio);
  ASSERT_EQ(a.size(), QSize(qRound(295 * ratio), qRound(203 * ratio)));

  // The yellow edge and the sunken card at the four corners.
  const int side = static_cast<int>(std::ceil(8 * ratio));
  const struct {
    const char* corner;
    QPoint inAbout;
    QPoint inRecords;
  } corners[] = {
      {"top left", {0, 0}, {0, 0}},
      {"top right", {a.width() - side, 0}, {r.width() - side, 0}},
      {"bottom left", {0, a.height() - side}, {0, r.height() - side}},
      {"bottom right", {a.width() - side, a.height() - side}, {r.width() - side, r.height() - side}},
  };
  for (const auto& c : corners) {
    SCOPED_TRACE(c.corner);
    EXPECT_EQ(a.copy(QRect(c.inAbout, QSize(side, side))), r.copy(QRect(c.inRecords, QSize(side, side))));
  }
  EXPECT_EQ(a.pixel(0, 0), QColor(Qt::yellow).rgb());
  EXPECT_EQ(a.pixel(a.width() - 1, a.height() - 1), QColor(Qt::yellow).rgb());

  // The title and the OK button, where each box has them.
  const QImage aboutTitle = Part(a, about.ProductName->geometry(), ratio);
  EXPECT_EQ(aboutTitle, Part(r, QRect(title->pos(), about.ProductName->size()), ratio));
  EXPECT_TRUE(Drawn(aboutTitle));
  const QImage aboutOk = Part(a, about.OKButton->geometry(), ratio);
  EXPECT_EQ(aboutOk, Part(r, records.OKButton->geometry(), ratio));
  EXPECT_TRUE(Drawn(aboutOk));
  EXPECT_EQ(records.OKButton->size(), about.OKButton->size());
}

}  // namespace
