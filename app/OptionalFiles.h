// The user's optional files in the current directory, read defensively: only a regular file
// is opened (a named pipe would block, a device never ends), its size is capped, and a picture
// whose header claims enormous dimensions is refused before anything is decoded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

#include <QBuffer>
#include <QImageReader>
#include <QObject>
#include <QTimer>

class QLabel;

namespace optional_files {

constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
constexpr int kMaxPictureSide = 4096;

// The bytes of a regular file of at most kMaxFileBytes, or nothing.
std::optional<QByteArray> ReadBounded(const QString& path);

// A band of columns shown twice: a picture decoded with it grows to `toWidth` by repeating its
// columns from `at` on, as wide as it needs to. Nothing is repeated where it would not grow.
struct Widening {
  int at = 0;
  int toWidth = 0;
};

// A still picture of sane dimensions, or a null image. Also reads built-in resources. Widened
// as it is decoded where it is an uncompressed 24-bit BMP; otherwise as it stands.
QImage LoadPicture(const QString& path, Widening widen = {});

// Decodes a picture. Uncompressed 24-bit BMPs, the format of the skin and the board
// background, take a direct path that is some twenty times cheaper than the generic reader.
QImage DecodePicture(const QByteArray& bytes, Widening widen = {});

}  // namespace optional_files

// Plays an animated picture in a label in an endless loop, also when the file asks for a finite
// number of loops or carries no loop count at all. One frame is decoded at a time; a frame
// delay under 20 ms is stretched to 20 ms so that a hostile file cannot spin the CPU. A frame
// that cannot be decoded ends the loop early: it starts again from the first frame.
class TAnimation final : public QObject {
  Q_OBJECT
 public:
  // nullptr when the file is missing or unusable; then the label stays empty.
  static TAnimation* Play(const QString& path, QLabel* target);

  int FramesShown() const { return framesShown_; }

 private:
  TAnimation(QByteArray bytes, QLabel* target);
  bool ShowNextFrame();

  QByteArray bytes_;
  QBuffer buffer_;
  QImageReader reader_;
  QLabel* target_;
  QTimer timer_;
  int framesShown_ = 0;
  int framesThisLoop_ = 0;
};
