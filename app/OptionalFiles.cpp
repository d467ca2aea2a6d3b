// Bounded, type-checked reading of the optional files.
#include "OptionalFiles.h"

#include "PlayerData.h"
#include "SpriteView.h"
#include "StartupPhases.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QResource>
#include <cstdlib>
#include <utility>

namespace optional_files {

namespace {

// A frame with a zero delay would make the movie spin the CPU; such files get this instead.
constexpr int kMinimumFrameDelayMs = 20;

// Qt's BMP reader fills the rows missing from a truncated file with nothing and reports
// success, so an uncompressed BMP must hold all the pixel rows its header promises.
bool CompleteBmp(const QByteArray& bytes) {
  if (!bytes.startsWith("BM")) return true;  // not a BMP: the reader judges it
  if (bytes.size() < 34) return false;
  auto u32 = [&bytes](int at) {
    return static_cast<quint32>(static_cast<quint8>(bytes[at])) |
           static_cast<quint32>(static_cast<quint8>(bytes[at + 1])) << 8 |
           static_cast<quint32>(static_cast<quint8>(bytes[at + 2])) << 16 |
           static_cast<quint32>(static_cast<quint8>(bytes[at + 3])) << 24;
  };
  const quint32 headerSize = u32(14);
  if (headerSize < 40) return true;  // the old core header: left to the reader
  const qint64 width = static_cast<qint32>(u32(18));
  const qint64 height = static_cast<qint32>(u32(22));
  const qint64 bitsPerPixel = static_cast<quint8>(bytes[28]) | static_cast<quint8>(bytes[29]) << 8;
  const quint32 compression = u32(30);
  if (compression != 0 && compression != 3) return true;  // run-length data has no fixed size
  const qint64 rowBytes = ((std::abs(width) * bitsPerPixel + 31) / 32) * 4;
  return bytes.size() >= static_cast<qint64>(u32(10)) + rowBytes * std::abs(height);
}

bool SaneSize(const QSize& size) {
  return size.isValid() && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide;
}

}  // namespace

std::optional<QByteArray> ReadBounded(const QString& path) {
  // The player may keep a picture elsewhere and link it here: links are followed.
  player_files::TRead read = player_files::Read(path, kMaxFileBytes);
  if (read.check != player_files::TCheck::Regular || read.bytes.isEmpty()) return std::nullopt;
  return std::move(read.bytes);
}

namespace {

quint32 U32(const QByteArray& bytes, int at) {
  return static_cast<quint32>(static_cast<quint8>(bytes[at])) |
         static_cast<quint32>(static_cast<quint8>(bytes[at + 1])) << 8 |
         static_cast<quint32>(static_cast<quint8>(bytes[at + 2])) << 16 |
         static_cast<quint32>(static_cast<quint8>(bytes[at + 3])) << 24;
}

// The direct path for an uncompressed 24-bit BMP whose rows are all there; null otherwise.
QImage DecodeBmp24(const QByteArray& bytes, Widening widen) {
  if (!bytes.startsWith("BM") || bytes.size() < 54 || U32(bytes, 14) < 40) return {};
  const auto width = static_cast<qint32>(U32(bytes, 18));
  const auto height = static_cast<qint32>(U32(bytes, 22));
  const int bitsPerPixel = static_cast<quint8>(bytes[28]) | static_cast<quint8>(bytes[29]) << 8;
  if (bitsPerPixel != 24 || U32(bytes, 30) != 0) return {};
  if (width <= 0 || width > kMaxPictureSide || height == 0 || std::abs(height) > kMaxPictureSide) return {};
  const qint64 rows = std::abs(height);
  const qint64 stride = (static_cast<qint64>(width) * 3 + 3) / 4 * 4;
  const qint64 offset = U32(bytes, 10);
  if (bytes.size() < offset + stride * rows) return {};
  // Output column x shows input column x up to the end of the band's second showing, x - extra
  // after it.
  const int extra =
      widen.toWidth > width && widen.at >= 0 && widen.at + (widen.toWidth - width) <= width ? widen.toWidth - width : 0;
  const int bandEnd = extra > 0 ? widen.at + extra : width;
  QImage image(width + extra, static_cast<int>(rows), QImage::Format_RGB32);
  const auto* pixels = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
  for (int y = 0; y < rows; ++y) {
    // Rows are stored bottom-up unless the height is negative.
    const uchar* row = pixels + stride * (height > 0 ? rows - 1 - y : y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uchar* in = row;
    for (int x = 0; x < bandEnd; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
    in = row + static_cast<qint64>(bandEnd - extra) * 3;
    for (int x = bandEnd; x < width + extra; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
  }
  return image;
}

}  // namespace

QImage DecodePicture(const QByteArray& bytes, Widening widen) {
  QImage fast = DecodeBmp24(bytes, widen);
  if (!fast.isNull()) return fast;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!SaneSize(reader.size()) || !CompleteBmp(bytes)) return {};
  return reader.read();
}

QImage LoadPicture(const QString& path, Widening widen) {
  const startup_phases::Scope phase("pictures");
  // A built-in picture is stored uncompressed: decoded straight from the program's read-only
  // data, it needs no copy of the file first (fresh memory costs a page fault for every 4 KiB,
  // some 10 µs each on a virtual machine).
  if (path.startsWith(u':')) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0 &&
        resource.size() <= kMaxFileBytes)
      return DecodePicture(QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                   static_cast<qsizetype>(resource.size())),
                           widen);
  }
  const std::optional<QByteArray> bytes = ReadBounded(path);
  return bytes ? DecodePicture(*bytes, widen) : QImage();
}

}  // namespace optional_files

using namespace optional_files;

TAnimation* TAnimation::Play(const QString& path, QLabel* target) {
  std::optional<QByteArray> bytes = ReadBounded(path);
  if (!bytes) return nullptr;
  auto* animation = new TAnimation(std::move(*bytes), target);
  if (!SaneSize(animation->reader_.size()) || !animation->ShowNextFrame()) {
    delete animation;
    return nullptr;
  }
  return animation;
}

TAnimation::TAnimation(QByteArray bytes, QLabel* target) : QObject(target), bytes_(std::move(bytes)), target_(target) {
  buffer_.setData(bytes_);
  buffer_.open(QIODevice::ReadOnly);
  reader_.setDevice(&buffer_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { ShowNextFrame(); });
}

bool TAnimation::ShowNextFrame() {
  QImage frame = reader_.read();
  if (frame.isNull() && framesThisLoop_ > 0) {
    // The end of the frames (or a broken one): start again from the first.
    buffer_.seek(0);
    reader_.setDevice(nullptr);
    reader_.setDevice(&buffer_);
    framesThisLoop_ = 0;
    frame = reader_.read();
  }
  if (frame.isNull()) return false;
  ++framesThisLoop_;
  ++framesShown_;
  // Drawn at the screen's device pixels: a frame is enlarged by whole pixels, never blurred.
  const qreal dpr = target_->devicePixelRatioF();
  target_->setPixmap(DevicePicture(std::move(frame), DeviceSize(target_->size(), dpr), dpr));
  if (reader_.supportsAnimation() && reader_.imageCount() != 1)
    timer_.start(std::max(kMinimumFrameDelayMs, reader_.nextImageDelay()));
  return true;
}
