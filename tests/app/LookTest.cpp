// What the player sees, measured from a grab of the window: legible top-bar captions, and a
// crisp window at every device pixel ratio.
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <map>

#include "AppFixture.h"
#include "SpriteView.h"

namespace {

double Luminance(QRgb rgb) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// WCAG contrast ratio, 1..21.
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A caption in a grab: its glyphs are the pixels of its colour (drawn without smoothing at this
// scale); what stands behind them is every other pixel touching them.
struct Caption {
  int glyphPixels = 0;
  double worstContrast = 0;  // against the least contrasting colour behind
  QRgb dimmed = 0;           // in `other`, the commonest colour where the glyphs were
};

Caption Measure(const QImage& shot, const QRect& area, QRgb colour, const QImage& other) {
  Caption caption;
  caption.worstContrast = 21;
  std::map<QRgb, int> dimmed;
  auto glyph = [&](int x, int y) { return (shot.pixel(x, y) | 0xff000000U) == (colour | 0xff000000U); };
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!glyph(x, y)) continue;
      ++caption.glyphPixels;
      ++dimmed[other.pixel(x, y) | 0xff000000U];
      for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        const int nx = x + d.x();
        const int ny = y + d.y();
        if (area.contains(nx, ny) && !glyph(nx, ny))
          caption.worstContrast = std::min(caption.worstContrast, Contrast(colour, shot.pixel(nx, ny)));
      }
    }
  }
  int most = 0;
  for (const auto& [rgb, count] : dimmed)
    if (count > most) most = count, caption.dimmed = rgb;
  return caption;
}

// Equal pictures, but for the last bits of blending (a cell drawn a device pixel off shows its
// dark rim where a bright bevel belongs: far more than this).
bool SameWithin(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        return false;
    }
  return true;
}

using Look = TAppTest;

TEST_F(Look, TopBarCaptionsKeepTheirColoursAndReadClearlyEnabledOrNot) {
  struct Control {
    const char* name;
    QWidget* widget;
    QColor colour;
  };
  const Control controls[] = {
      {"titlelabel", window->titlelabel, Qt::blue},          {"Speedstart", window->Speedstart, Qt::magenta},
      {"SpeedButton1", window->SpeedButton1, Qt::black},     {"Speedzanting", window->Speedzanting, Qt::black},
      {"SpeedButtonmin", window->SpeedButtonmin, Qt::black}, {"Speedclose", window->Speedclose, Qt::red},
  };
  for (const Control& control : controls) {
    // Each caption enabled and disabled, whatever the game's state would make it.
    control.widget->setEnabled(true);
    const QImage on = window->grab().toImage();
    control.widget->setEnabled(false);
    const QImage off = window->grab().toImage();
    control.widget->setEnabled(true);

    SCOPED_TRACE(control.name);
    const QRect area = control.widget->geometry();
    const Caption enabled = Measure(on, area, control.colour.rgb(), off);
    ASSERT_GT(enabled.glyphPixels, 20);  // the caption is drawn in its own colour
    EXPECT_GE(enabled.worstContrast, 4.5);
    const Caption disabled = Measure(off, area, enabled.dimmed, off);
    if (qobject_cast<QToolButton*>(control.widget) != nullptr) {
      EXPECT_NE(enabled.dimmed, control.colour.rgb() | 0xff000000U);
      EXPECT_LT(disabled.worstContrast, enabled.worstContrast * 0.6);
    }
    std::printf("  %-15s %5.2f:1 enabled, %5.2f:1 disabled\n", control.name, enabled.worstContrast,
                disabled.worstContrast);
  }
}

}  // namespace

// The window at the screen's device pixel ratio (QT_SCALE_FACTOR, or a screen that reports its
// own; CTest runs this at 1, 1.25, 1.5, 1.75 and 2). The layout stays in logical pixels; cells
// meet exactly on device pixels, each drawn 1:1 from a picture made for its size; text uses the
// Song face's bitmap strikes only where the device size is one of them; the skin is never
// enlarged smoothly.
TEST_F(Look, CrispAtTheScreensRatio) {
  const qreal ratio = window->devicePixelRatioF();
  std::printf("  device pixel ratio %.2f\n", ratio);
  EXPECT_EQ(window->size(), QSize(365, 471));
  EXPECT_EQ(window->Panel1->geometry(), QRect(109, 38, 240, 420));

  // A board full of cells in a checkerboard of two pictures, and the previews' stars shown.
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string row;
    for (int c = 0; c < kColumns; ++c) row += (r + c) % 2 == 0 ? 'I' : 'g';
    rows.push_back(row);
  }
  SetBottom(*window->Game, rows);
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.size(), DeviceSize(QSize(365, 471), ratio));

  auto edge = [ratio](int logical) { return static_cast<int>(std::lround(logical * ratio)); };
  int mismatched = 0;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const int x = 109 + (c - 1) * 20;
      const int y = 38 + (r - 1) * 20;
      const QRect cell(QPoint(edge(x), edge(y)), QPoint(edge(x + 20) - 1, edge(y + 20) - 1));
      const QImage expected = window->BoardView()
                                  ->Pixmap((r + c) % 2 == 0 ? "tt" : "hy", cell.size())
                                  .toImage()
                                  .convertToFormat(shot.format());
      if (!SameWithin(shot.copy(cell), expected, 3)) ++mismatched;
    }
  }
  EXPECT_EQ(mismatched, 0) << "cells not drawn 1:1 on their device pixels";

  // The title's glyphs: two-tone on each row where a strike is used, smoothed elsewhere.
  const QRect title(QPoint(edge(33), edge(5)), QPoint(edge(33 + 96) - 1, edge(5 + 18) - 1));
  int smoothed = 0;
  for (int y = title.top(); y <= title.bottom(); ++y) {
    const QRgb ground = shot.pixel(title.left(), y);
    for (int x = title.left(); x <= title.right(); ++x) {
      const QRgb pixel = shot.pixel(x, y);
      if (pixel != ground && (pixel | 0xff000000U) != QColor(Qt::blue).rgb()) ++smoothed;
    }
  }
  const qreal strike = 12 * ratio;
  if (strike == std::round(strike) && strike >= 11 && strike <= 16)
    EXPECT_EQ(smoothed, 0);
  else
    EXPECT_GT(smoothed, 30);

  // Where the ratio is whole, the skin's pixels are whole squares of device pixels.
  if (ratio == std::round(ratio)) {
    const int n = static_cast<int>(ratio);
    int uneven = 0;
    for (int y = 30; y < 36; ++y)
      for (int x = 3; x < 100; ++x)
        for (int k = 1; k < n * n; ++k)
          if (shot.pixel(x * n + k % n, y * n + k / n) != shot.pixel(x * n, y * n)) ++uneven;
    EXPECT_EQ(uneven, 0);
  }
}
