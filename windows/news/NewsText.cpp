// Turning a fetched news page into text for the view: its charset.
#include "NewsText.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#ifdef VEXA_NEWS_CODECS
#include <QTextCodec>
#endif

namespace vexa::news {

namespace {

// Names pages use for simplified-Chinese encodings that GB18030 reads correctly. A page
// labelled gb2312 very often contains GBK-only characters, so the strict decoder would fail.
bool isGbFamily(const QByteArray& lower) {
  static const char* const names[] = {"gb18030", "gbk",   "x-gbk",       "gb2312", "gb_2312", "gb_2312-80", "csgb2312",
                                      "cp936",   "ms936", "windows-936", "euc-cn", "chinese", "iso-ir-58"};
  for (const char* n : names) {
    if (lower == n) return true;
  }
  return false;
}

QString decodeWith(const QByteArray& charset, const QByteArray& body, bool* ok) {
  const QByteArray name = isGbFamily(charset) ? QByteArray("GB18030") : charset;
#ifndef VEXA_NEWS_CODECS_ONLY
  QStringDecoder decoder(name.constData());
  *ok = decoder.isValid();
  if (*ok) return decoder.decode(body);
#endif
#ifdef VEXA_NEWS_CODECS
  // QStringDecoder knows encodings beyond Unicode and Latin-1 only through ICU, which Qt's
  // Windows builds leave out; the compatibility module's codecs carry tables of their own,
  // GB18030's among them.
  if (const QTextCodec* codec = QTextCodec::codecForName(name)) {
    *ok = true;
    return codec->toUnicode(body);
  }
#endif
  *ok = false;
  return {};
}

}  // namespace

QByteArray charsetFromContentType(const QByteArray& contentType) {
  static const QRegularExpression re(QStringLiteral(R"(;\s*charset\s*=\s*["']?([^"';\s]+))"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(QString::fromLatin1(contentType));
  return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

QByteArray charsetFromMeta(const QByteArray& body) {
  // Declarations belong in the head; looking further would let body text pose as one.
  static constexpr qsizetype kPrescan = 4096;
  static const QRegularExpression re(QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(QString::fromLatin1(body.left(kPrescan)));
  return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

QString decodePage(const QByteArray& body, const QByteArray& contentType) {
  if (const auto bom = QStringConverter::encodingForData(body)) {
    QStringDecoder decoder(*bom);  // skips the mark itself
    return decoder.decode(body);
  }
  bool ok = false;
  for (const QByteArray& charset : {charsetFromContentType(contentType), charsetFromMeta(body)}) {
    if (charset.isEmpty()) continue;
    QString text = decodeWith(charset, body, &ok);
    if (ok) return text;
  }
  return QString::fromUtf8(body);
}

}  // namespace vexa::news
