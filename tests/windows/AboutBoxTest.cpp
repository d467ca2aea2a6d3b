// The About window: its texts, geometry and the ways to close it.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "AboutUint.h"

namespace {

// The box is only constructed here, never shown, so the constructor alone must have set all that
// is checked.
TEST(AboutBox, IsABorderlessYellowCard) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("关于"));
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(box.windowType(), Qt::Dialog);
  // Equal minimum and maximum sizes are what keep the box from being resized.
  EXPECT_EQ(box.minimumSize(), QSize(295, 203));
  EXPECT_EQ(box.maximumSize(), QSize(295, 203));
  EXPECT_EQ(box.palette().color(QPalette::Window), QColor(Qt::yellow));

  // One pixel in from each edge (1 + 293 + 1 = 295 across, 1 + 201 + 1 = 203 down), so the yellow
  // window shows only as a thin outline around the black panel.
  EXPECT_EQ(box.Panel1->geometry(), QRect(1, 1, 293, 201));
  EXPECT_EQ(box.Panel1->frameShape(), QFrame::Panel);
  EXPECT_EQ(box.Panel1->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(box.Panel1->palette().color(QPalette::Window), QColor(Qt::black));

  EXPECT_EQ(box.ProgramIcon->geometry(), QRect(24, 8, 54, 52));
  EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
}

TEST(AboutBox, LabelsSitWhereTheyShould) {
  TAboutBox box;
  const struct {
    QLabel* label;
    QRect rect;
    QColor color;
    int pixelSize;
    QString text;  // empty: any non-empty text of ours
  } labels[] = {
      {box.ProductName, {97, 14, 153, 20}, Qt::blue, 13, {}},
      {box.Version, {98, 40, 153, 14}, Qt::red, 12, QStringLiteral("版本信息 2.0.0523")},
      {box.Copyright, {74, 176, 200, 13}, Qt::white, 12, QStringLiteral("欢迎使用      2006年5月23日 更新")},
      {box.Comments, {25, 72, 242, 94}, Qt::white, 13, {}},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.label->objectName().toStdString());
    EXPECT_EQ(l.label->geometry(), l.rect);
    EXPECT_EQ(l.label->palette().color(QPalette::WindowText), l.color);
    EXPECT_EQ(l.label->font().pixelSize(), l.pixelSize);
    // value(0) gives an empty string when no family is set, so a missing font fails the comparison
    // instead of indexing past the end.
    EXPECT_EQ(l.label->font().families().value(0), "AR PL UMing CN");
    if (l.text.isEmpty())
      EXPECT_FALSE(l.label->text().isEmpty());
    else
      EXPECT_EQ(l.label->text(), l.text);
  }
  EXPECT_TRUE(box.ProductName->font().bold());
  EXPECT_TRUE(box.Comments->wordWrap());
}

TEST(AboutBox, OkButtonIsTheDefaultAndCancelButton) {
  TAboutBox box;
  EXPECT_EQ(box.OKButton->objectName(), "OKButton");
  EXPECT_EQ(box.OKButton->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.OKButton->geometry(), QRect(198, 114, 65, 49));
  EXPECT_EQ(box.OKButton->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(box.OKButton->palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_TRUE(box.OKButton->isDefault());
}

TEST(AboutBox, EveryWayOutIsAccepted) {
  const struct {
    const char* how;
    std::function<void(TAboutBox&)> act;
  } ways[] = {
      {"click OK", [](TAboutBox& b) { QTest::mouseClick(b.OKButton, Qt::LeftButton); }},
      {"Return", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Return); }},
      {"keypad Enter", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Enter, Qt::KeypadModifier); }},
      {"Escape", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
      {"close", [](TAboutBox& b) { b.close(); }},
  };
  // A fresh box for each way, so that no result or hidden state carries over from the one before.
  for (const auto& way : ways) {
    TAboutBox box;
    // exec() blocks in its own event loop, so the action is queued first and runs once that loop
    // turns. With the box as context, a timer still pending when the box is destroyed never fires
    // on it.
    QTimer::singleShot(0, &box, [&] { way.act(box); });
    // 42 is neither Accepted (1) nor Rejected (0), so a way that does not close the box fails the
    // check below.
    QTimer::singleShot(3000, &box, [&] { box.done(42); });  // keeps a failure from hanging
    // A plain QDialog answers Escape and close() with Rejected; this box has to turn both into
    // Accepted.
    EXPECT_EQ(box.exec(), QDialog::Accepted) << way.how;
    EXPECT_FALSE(box.isVisible()) << way.how;
  }
}

TEST(AboutBox, IsCentredOnTheScreenWhenShown) {
  TAboutBox box;
  // Starts in the corner, so that a centred position can only come from showing the box.
  box.move(0, 0);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QPoint centre = box.screen()->geometry().center();
  // Integer centres round, so one pixel off on both axes (1 + 1 = 2) still passes.
  EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 2);
}

}  // namespace
