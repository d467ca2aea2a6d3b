// Pictures made for the screen's device pixels: the skin widened to the window, the built-in
// bitmaps by name and size, and any picture scaled for its place.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <string_view>

// The skin picture, widened to the window's 365 pixels.
QImage LoadSkin();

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
