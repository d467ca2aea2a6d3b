#pragma once
// Turning a downloaded news page into text: which charset it is in.
// Pure functions, kept apart from the networking so they can be checked alone.

#include <QByteArray>
#include <QString>

namespace vexa::news {

// The charset parameter of a Content-Type header value, lower-cased; empty if absent.
QByteArray charsetFromContentType(const QByteArray& contentType);

// The charset a page declares in <meta charset> or <meta http-equiv content="...charset=...">,
// looked for in the head of the raw bytes only; empty if none.
QByteArray charsetFromMeta(const QByteArray& body);

// Decodes a page body: a byte-order mark wins, then the header's charset, then the page's
// own meta declaration, then UTF-8. GBK and GB2312 are read as GB18030, which contains both.
// An unknown charset name falls back to UTF-8 rather than failing.
QString decodePage(const QByteArray& body, const QByteArray& contentType);

}  // namespace vexa::news
