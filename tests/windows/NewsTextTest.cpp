// Decoding and cleaning news pages: charsets, scripts, links.
#include <gtest/gtest.h>

#include "NewsText.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <string_view>

namespace {

using vexa::news::decodePage;

TEST(NewsText, PicksTheRightCharset) {
  const QByteArray gbkNews("\xd0\xc2\xce\xc5");  // 新闻
  const QByteArray utf8News("\xe6\x96\xb0\xe9\x97\xbb");
  const struct {
    const char* what;
    QByteArray body;
    QByteArray contentType;
    QString expected;
  } cases[] = {
      {"header beats meta", "<meta charset=\"gbk\">" + utf8News, "text/html; charset=UTF-8",
       "<meta charset=\"gbk\">新闻"},
      {"quoted header value", gbkNews, "text/html; Charset=\"GB2312\"", "新闻"},
      // Labelled GB2312 but holding GBK's and GB18030's own: read as GB18030, all of it.
      {"gbk and four-byte characters under a gb2312 label", "\x86\xb4\xe9\x46\x94\x39\xfc\x36",
       "text/html; charset=gb2312", "喆镕😀"},
      {"short meta form", "<META CHARSET=gbk>" + gbkNews, "text/html", "<META CHARSET=gbk>新闻"},
      {"meta with single quotes", "<meta http-equiv='content-type' content='text/html;charset=GB18030'>" + gbkNews, "",
       "<meta http-equiv='content-type' content='text/html;charset=GB18030'>新闻"},
      {"unknown charset falls back to utf-8", utf8News, "text/html; charset=x-no-such", "新闻"},
      {"byte-order mark beats header", "\xef\xbb\xbf" + utf8News, "text/html; charset=gbk", "新闻"},
      {"meta deep in the body is not a declaration", QByteArray(5000, ' ') + "<meta charset=gbk>" + utf8News, "",
       QString(5000, u' ') + "<meta charset=gbk>新闻"},
      {"nothing declared means utf-8", utf8News, "", "新闻"},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // wine has no code page 54936 (GB18030); GBK's, which stands in, has no four-byte sequences.
    if (std::string_view(c.what).find("four-byte") != std::string_view::npos &&
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
      continue;
#endif
    EXPECT_EQ(decodePage(c.body, c.contentType), c.expected) << c.what;
  }
}

}  // namespace
