// Turning a fetched news page into text for the view: its charset.
#include "NewsText.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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

#ifdef _WIN32
// The Windows code page for a charset name QStringDecoder does not know: without ICU (Qt's
// Windows builds) it reads only the Unicode encodings and Latin-1, and Windows' own converter
// carries the tables, GB18030's among them. 0 where there is none.
unsigned codePageFor(const QByteArray& lower) {
  if (isGbFamily(lower)) return 54936;  // GB18030, a superset of GBK and GB2312
  static const struct {
    const char* name;
    unsigned page;
  } pages[] = {{"big5", 950},          {"big5-hkscs", 950},     {"x-x-big5", 950},      {"shift_jis", 932},
               {"shift-jis", 932},     {"sjis", 932},           {"windows-31j", 932},   {"euc-jp", 20932},
               {"euc-kr", 949},        {"ks_c_5601-1987", 949}, {"koi8-r", 20866},      {"koi8-u", 21866},
               {"windows-874", 874},   {"windows-1250", 1250},  {"windows-1251", 1251}, {"windows-1252", 1252},
               {"windows-1253", 1253}, {"windows-1254", 1254},  {"windows-1255", 1255}, {"windows-1256", 1256},
               {"windows-1257", 1257}, {"windows-1258", 1258},  {"iso-8859-2", 28592},  {"iso-8859-3", 28593},
               {"iso-8859-4", 28594},  {"iso-8859-5", 28595},   {"iso-8859-6", 28596},  {"iso-8859-7", 28597},
               {"iso-8859-8", 28598},  {"iso-8859-9", 28599},   {"iso-8859-13", 28603}, {"iso-8859-15", 28605}};
  for (const auto& p : pages) {
    if (lower == p.name) return p.page;
  }
  return 0;
}

// Bytes the converter cannot read become U+FFFD, as QStringDecoder makes them. Where GB18030's
// own page is missing (wine has none), GBK's reads all but its four-byte sequences.
QString decodeCodePage(unsigned page, const QByteArray& body, bool* ok) {
  if (page == 54936 && IsValidCodePage(page) == 0) page = 936;
  *ok = IsValidCodePage(page) != 0;
  if (!*ok || body.isEmpty()) return {};
  // The body is bounded by the program's cap (1 MiB), far below int's range.
  const int size = static_cast<int>(body.size());
  const int length = MultiByteToWideChar(page, 0, body.constData(), size, nullptr, 0);
  if (length <= 0) {
    *ok = false;
    return {};
  }
  QString text(length, Qt::Uninitialized);
  MultiByteToWideChar(page, 0, body.constData(), size, reinterpret_cast<wchar_t*>(text.data()), length);
  return text;
}
#endif

QString decodeWith(const QByteArray& charset, const QByteArray& body, bool* ok) {
  const QByteArray name = isGbFamily(charset) ? QByteArray("GB18030") : charset;
  QStringDecoder decoder(name.constData());
  *ok = decoder.isValid();
  if (*ok) return decoder.decode(body);
#ifdef _WIN32
  if (const unsigned page = codePageFor(charset)) return decodeCodePage(page, body, ok);
#endif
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
