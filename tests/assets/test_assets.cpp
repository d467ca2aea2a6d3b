// The built-in assets as the program sees them (through its Qt resources) and the sample
// user files as shipped. Sizes, depths and audio formats are fixed: the window layout draws
// bitmaps into fixed places and the sound code was tried against exactly these formats.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Assets.h"

namespace {

// A file that can't be opened and an empty file both come back as an empty array, so callers
// assert on the size before they index into the bytes.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// VEXA_SOURCE_DIR has to be a string literal, because it is joined to the "/" at compile time.
// These paths lead to files in the source tree, not to Qt resources.
QString SourcePath(const char* relative) { return QStringLiteral(VEXA_SOURCE_DIR "/") + QString::fromUtf8(relative); }

// These readers don't check bounds: the caller must know that the whole field lies inside the
// array. BMP and WAV store numbers low byte first, so the explicit conversion gives the same value
// on any host.
std::uint32_t U32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<std::uint32_t>(b.constData() + at); }
std::int32_t I32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<std::int32_t>(b.constData() + at); }
std::uint16_t U16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<std::uint16_t>(b.constData() + at); }

// ---------------------------------------------------------------------------------------------

struct BitmapCase {
  const char* name;
  int width;
  int height;
  int bitsPerPixel;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BitmapCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

class BitmapAsset : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapAsset, HasItsSizeAndDepthAndDecodes) {
  const BitmapCase& c = GetParam();
  const QString path = BitmapResourcePath(QString::fromLatin1(c.name));
  const QByteArray bmp = ReadAll(path);
  // 54 bytes are the 14-byte file header plus the smallest info header of 40. The assertion ends
  // the test before the reads at fixed offsets, the last of which ends at byte 34.
  ASSERT_GE(bmp.size(), 54) << path.toStdString() << " is missing from the resources";
  EXPECT_EQ(bmp.left(2), "BM");
  EXPECT_EQ(U32(bmp, 2), static_cast<std::uint32_t>(bmp.size())) << "file size field";
  // The info header starts at byte 14 with its own size. Larger header versions keep these first
  // fields in place, so a lower bound is enough.
  EXPECT_GE(U32(bmp, 14), 40u) << "info header too small";
  EXPECT_EQ(I32(bmp, 18), c.width);
  // A negative height is valid in a BMP and means the rows run from top to bottom, so the sign is
  // dropped.
  EXPECT_EQ(std::abs(I32(bmp, 22)), c.height);
  EXPECT_EQ(U16(bmp, 28), c.bitsPerPixel);
  EXPECT_EQ(U32(bmp, 30), 0u) << "uncompressed";

  QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(c.width, c.height));
  // A bitmap of a single colour means the drawing went wrong.
  const QRgb corner = image.pixel(0, 0);
  const QRgb middle = image.pixel(c.width / 2, c.height / 2);
  // Two points stand for the whole picture: for a 26 x 26 block they are (0, 0) and (13, 13). A
  // new drawing must differ in colour there, even if it has many colours elsewhere.
  EXPECT_NE(corner, middle);
}

INSTANTIATE_TEST_SUITE_P(Resources, BitmapAsset,
                         testing::Values(BitmapCase{"tt", 26, 26, 8}, BitmapCase{"zz", 26, 26, 8},
                                         BitmapCase{"fz", 26, 26, 8}, BitmapCase{"z7", 26, 26, 8},
                                         BitmapCase{"f7", 26, 26, 8}, BitmapCase{"z3", 26, 26, 8},
                                         BitmapCase{"ff", 26, 26, 8}, BitmapCase{"hy", 26, 26, 8},
                                         BitmapCase{"fk49", 26, 26, 24}, BitmapCase{"fk50", 26, 26, 24},
                                         BitmapCase{"fk51", 26, 26, 24}, BitmapCase{"back", 306, 549, 24},
                                         BitmapCase{"skin", 363, 471, 24}),
                         [](const testing::TestParamInfo<BitmapCase>& p) { return std::string(p.param.name); });

// The twice-size drawings for scaled screens.
INSTANTIATE_TEST_SUITE_P(Twice, BitmapAsset,
                         testing::Values(BitmapCase{"tt@2x", 52, 52, 8}, BitmapCase{"hy@2x", 52, 52, 8},
                                         BitmapCase{"z3@2x", 52, 52, 8}, BitmapCase{"fk51@2x", 52, 52, 24},
                                         BitmapCase{"back@2x", 612, 1098, 24}),
                         [](const testing::TestParamInfo<BitmapCase>& p) {
                           // GoogleTest allows no '@' in a test name, so "tt@2x" becomes "tt". Two
                           // entries of this list with the same text before the '@' would clash.
                           return std::string(p.param.name).substr(0, std::string(p.param.name).find('@'));
                         });

// The board background shrunk ahead to the board's size.
INSTANTIATE_TEST_SUITE_P(Board, BitmapAsset, testing::Values(BitmapCase{"back@240x420", 240, 420, 24}),
                         [](const testing::TestParamInfo<BitmapCase>&) { return std::string("back"); });

// ---------------------------------------------------------------------------------------------

struct SoundCase {
  const char* name;
  int rate;
  int channels;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

struct WavInfo {
  int format = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  QByteArray data;
};

// Walks the RIFF chunks rather than assuming the 44-byte layout, so a writer that adds a
// chunk before "data" is still read correctly.
std::optional<WavInfo> ParseWav(const QByteArray& wav) {
  // The 12-byte opening is "RIFF", a four-byte length and "WAVE". The length is not compared with
  // the real file size.
  if (wav.size() < 12 || wav.left(4) != "RIFF" || wav.mid(8, 4) != "WAVE") return std::nullopt;
  WavInfo info;
  bool haveFmt = false, haveData = false;
  qsizetype at = 12;
  // A chunk header takes 8 bytes, so the size field is in range whenever the loop runs. Fewer than
  // 8 bytes left at the end are ignored.
  while (at + 8 <= wav.size()) {
    const QByteArray id = wav.mid(at, 4);
    const qsizetype size = U32(wav, at + 4);
    const qsizetype body = at + 8;
    // A chunk that claims more bytes than remain rejects the whole file, rather than giving
    // shortened data.
    if (body + size > wav.size()) return std::nullopt;
    // The last field read starts at byte 14 of the body and takes two bytes, hence at least 16. A
    // shorter "fmt " chunk is passed over and leaves haveFmt unset.
    if (id == "fmt " && size >= 16) {
      info.format = U16(wav, body);
      info.channels = U16(wav, body + 2);
      info.rate = static_cast<int>(U32(wav, body + 4));
      info.bits = U16(wav, body + 14);
      haveFmt = true;
    } else if (id == "data") {
      info.data = wav.mid(body, size);
      haveData = true;
    }
    // RIFF pads odd-sized chunks with one byte that the size does not count: a body at 20 with
    // size 5 puts the next chunk at 26.
    at = body + size + (size & 1);
  }
  // Both chunks are required, but the flags accept them in either order.
  if (!haveFmt || !haveData) return std::nullopt;
  return info;
}

class SoundAsset : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundAsset, IsShortAudiblePcmOfItsFormat) {
  const SoundCase& c = GetParam();
  const QString path = SoundResourcePath(QString::fromLatin1(c.name));
  const QByteArray wav = ReadAll(path);
  ASSERT_FALSE(wav.isEmpty()) << path.toStdString() << " is missing from the resources";
  const std::optional<WavInfo> info = ParseWav(wav);
  ASSERT_TRUE(info.has_value()) << "not a well-formed RIFF/WAVE file";
  EXPECT_EQ(info->format, 1) << "PCM";
  EXPECT_EQ(info->channels, c.channels);
  EXPECT_EQ(info->rate, c.rate);
  // This has to stop the test, since the code below takes every sample as two bytes.
  ASSERT_EQ(info->bits, 16);

  const qsizetype frameBytes = 2 * info->channels;
  ASSERT_GT(info->data.size(), 0);
  ASSERT_EQ(info->data.size() % frameBytes, 0);
  // The division into frames is exact because the remainder was just checked. For example, 32000
  // bytes of stereo at 16000 Hz are 8000 frames, or 0.5 s.
  const double seconds = static_cast<double>(info->data.size() / frameBytes) / info->rate;
  EXPECT_GE(seconds, 0.05);
  EXPECT_LE(seconds, 0.8);

  int peak = 0;
  double sumSquares = 0;
  // Samples of both channels are pooled, so one peak and one loudness value cover the whole sound.
  // The data is not empty here, so the mean below never divides by zero.
  const qsizetype samples = info->data.size() / 2;
  for (qsizetype i = 0; i < samples; ++i) {
    const int s = qFromLittleEndian<qint16>(info->data.constData() + 2 * i);
    // The absolute value is taken as an int, so the lowest sample, -32768, gives 32768 and fails
    // the full-scale check too.
    peak = std::max(peak, std::abs(s));
    sumSquares += double(s) * s;
  }
  const double rms = std::sqrt(sumSquares / static_cast<double>(samples));
  // 300 is about 0.9 percent of full scale.
  EXPECT_GT(rms, 300.0) << "practically silent";
  EXPECT_LT(peak, 32767) << "touches full scale, so it probably clipped";
  // Faded in and out: the very first and last frames are (near) zero, or the effect clicks.
  for (qsizetype frame : {qsizetype{0}, info->data.size() / frameBytes - 1}) {
    for (int ch = 0; ch < info->channels; ++ch) {
      // With 400 bytes of stereo the last frame is 99, and its second channel is read at 99 * 4 +
      // 2 = 398, the final two bytes.
      const int s = qFromLittleEndian<qint16>(info->data.constData() + frame * frameBytes + 2 * ch);
      EXPECT_LE(std::abs(s), 64) << "frame " << frame << " channel " << ch;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, SoundAsset,
                         testing::Values(SoundCase{"start", 16000, 2}, SoundCase{"pause", 44100, 1},
                                         SoundCase{"turn", 11025, 1}, SoundCase{"down", 22050, 1},
                                         SoundCase{"xc", 44100, 1}, SoundCase{"next", 22050, 1},
                                         SoundCase{"lose", 44100, 2}, SoundCase{"xa", 11025, 1},
                                         SoundCase{"ct", 44100, 1}),
                         [](const testing::TestParamInfo<SoundCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------

TEST(IconAsset, ResourceIsA256PixelImageWithTransparentCorners) {
  const QImage icon(IconResourcePath());
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(256, 256));
  // pixel() reports full opacity for an image without an alpha channel, so this is settled before
  // the corner is read.
  ASSERT_TRUE(icon.hasAlphaChannel());
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(128, 128)), 255);
}

TEST(IconAsset, InstallableSizesMatchTheirFolders) {
  for (int n : {16, 32, 48, 64, 128, 256}) {
    // One arg() call fills both %1 marks, so 16 gives "16x16/vexa.png". A missing file loads as a
    // null image, whose size can't match.
    const QString path = SourcePath("assets/icon/hicolor/") + QStringLiteral("%1x%1/vexa.png").arg(n);
    const QImage icon(path);
    EXPECT_EQ(icon.size(), QSize(n, n)) << path.toStdString();
  }
  QImageReader ico(SourcePath("assets/icon/vexa.ico"));
  // This checks how many images the file holds, not their sizes.
  EXPECT_EQ(ico.imageCount(), 4) << "16, 32, 48 and 256";
}

TEST(ResourcePaths, FollowTheResourceLayout) {
  EXPECT_EQ(BitmapResourcePath(u"fk50"), QStringLiteral(":/bitmaps/fk50.bmp"));
  EXPECT_EQ(SoundResourcePath(u"xa"), QStringLiteral(":/sounds/xa.wav"));
}

// ---------------------------------------------------------------------------------------------

TEST(SampleFiles, ActorIsAnEndlesslyLoopingAnimation) {
  QImageReader reader(SourcePath("samples/actor.gif"));
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.format(), "gif");
  EXPECT_EQ(reader.size(), QSize(73, 143));
  ASSERT_TRUE(reader.supportsAnimation());
  EXPECT_GT(reader.imageCount(), 1);
  // Qt reports a GIF that repeats forever (NETSCAPE loop count 0) as -1.
  EXPECT_EQ(reader.loopCount(), -1);
  int frames = 0;
  while (reader.canRead()) {
    const QImage frame = reader.read();
    // A frame that fails to decode ends the loop early, and the count below then falls short of
    // imageCount().
    if (frame.isNull()) break;
    EXPECT_EQ(frame.size(), QSize(73, 143));
    ++frames;
  }
  EXPECT_EQ(frames, reader.imageCount());
}

TEST(SampleFiles, MusicIsAnMp3OfReasonableSize) {
  const QByteArray mp3 = ReadAll(SourcePath("samples/bg.mp3"));
  ASSERT_GE(mp3.size(), 4);
  const bool id3 = mp3.startsWith("ID3");
  // An MPEG audio frame starts with eleven set bits: 0xFF, then a byte whose top three bits are
  // set, such as 0xFB. The casts matter because where char is signed, the byte 0xFF would compare
  // as -1.
  const bool frameSync =
      static_cast<unsigned char>(mp3[0]) == 0xFF && (static_cast<unsigned char>(mp3[1]) & 0xE0) == 0xE0;
  // An ID3 tag may stand before the first frame, so either opening is accepted.
  EXPECT_TRUE(id3 || frameSync);
  EXPECT_LT(mp3.size(), 320 * 1024);
}

TEST(SampleFiles, HelpIsUtf8HtmlThatSaysSo) {
  const QByteArray html = ReadAll(SourcePath("samples/help.htm"));
  ASSERT_FALSE(html.isEmpty());
  EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
  // Strict decoding: any byte sequence that is not UTF-8 turns into U+FFFD.
  const QString text = QString::fromUtf8(html);
  EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
  // The round trip is stricter than the check above: Qt drops a leading byte order mark when
  // decoding, so a file that starts with one would differ here.
  EXPECT_EQ(text.toUtf8(), html);
  // fromUtf8 needs these literals to be UTF-8 bytes in the built program, so the compiler's
  // execution character set matters.
  for (const char* word : {"开始游戏", "高级方块模式", "不灭的恒星", "9999", "actor.gif", "bg.mp3"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
  }
}

}  // namespace
