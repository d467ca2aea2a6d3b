// The program's look: the skin widened to the window, the top bar's buttons and the menu in the
// skin's colours, the Song face, and pictures made for the screen's device pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <string_view>

class QLabel;
class QMenu;
class QToolButton;
class QWidget;

// Song-style face at a pixel size, under any locale: the family list puts a Song/Ming face first.
QFont SongFont(int pixelSize, bool bold = false);

// Fills Qt's font database (fontconfig's configuration and caches first) and finds the Song
// face, as Qt does when the first text is laid out; the start-up does it ahead (WarmStart.h).
// Any thread.
void PrepareFonts();

// Text in a colour of the skin's, whatever the desktop's palette says.
void SetTextColor(QWidget* widget, const QColor& color);
// A caption on the skin: no ground of its own, the skin shows through.
QLabel* MakeLabel(QWidget* parent, QRect geometry, const QString& text, const QColor& color, const QFont& font,
                  Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop);

// The skin picture, widened to the window's 365 pixels.
QImage LoadSkin();

// What a top bar caption stands on: the skin's pale strip (black and blue captions) or a dark
// plate drawn under the button (red and fuchsia ones).
enum class TopBarGround { Pale, Plate };
void StyleTopBarButton(QToolButton* button, const QColor& caption, TopBarGround ground);

// The pop-up menu wears the skin's colours rather than the desktop's.
void StyleMenu(QMenu* menu);

// The resource path of a built-in bitmap, by its name ("tt", "back", "skin").
QString BitmapResource(std::string_view name);
// The built-in bitmap for `deviceSize` pixels: a drawing made for exactly that size where there
// is one ("back@240x420"), else its twice-size drawing ("tt@2x") where the plain one would have to
// be enlarged and such a drawing exists, else the plain one.
QImage BitmapForSize(std::string_view name, QSize deviceSize);

// A picture scaled for a place of `deviceSize` device pixels on a screen of ratio `dpr`, tagged
// with that ratio. Shrinking is smooth; enlarging repeats whole pixels (exact at ratio 2) and
// only then shrinks to a fractional size: no picture is ever blurred by enlarging it smoothly.
QPixmap DevicePicture(QImage picture, QSize deviceSize, qreal dpr);
// The device size of a logical size at ratio `dpr`.
QSize DeviceSize(QSize logical, qreal dpr);
