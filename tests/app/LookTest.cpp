// What the player sees, measured from a grab of the window: legible top-bar captions.
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <map>

#include "AppFixture.h"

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
