#pragma once
// A deliberately small web view for the news page: one HTML document fetched over
// http/https and shown by QTextBrowser. No scripts, no local files, nothing fetched
// besides the page itself, and every download is bounded in hops, time and size.

#include <QColor>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

#include "NewsHttp.h"

class QMenu;

class NewsView : public QTextBrowser {
  Q_OBJECT
 public:
  static constexpr int kMaxRedirects = 3;
  static constexpr qint64 kDefaultSizeCap = 1024 * 1024;
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
  // The waiting and failure messages are drawn in the main window's navy skin: light text on
  // dark blue, a contrast of about 10 to 1.
  static constexpr QColor kMessageBackground{20, 50, 110};
  static constexpr QColor kMessageText{235, 240, 250};

  // Gets the URLs the user clicks that are allowed out (http/https only).
  using UrlOpener = std::function<void(const QUrl&)>;

  explicit NewsView(QWidget* parent = nullptr);
  ~NewsView() override;

  // Starts loading url, dropping any load in progress. Returns at once; finished() follows.
  void navigate(const QUrl& url);

  // Limits for the next navigate(). The timeout bounds the whole load, redirects included,
  // and also any single stall; the cap counts body bytes after decompression.
  void setTimeout(std::chrono::milliseconds total) { timeout_ = total; }
  void setSizeCap(qint64 bytes) { sizeCap_ = bytes; }

  // Fixed answers for the name lookup ("host:port:address,..."), for the tests.
  void setResolve(const QList<QByteArray>& entries) { http_->setResolve(entries); }

  // Replaces how allowed links leave the program (default: the desktop's browser).
  void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

  bool isLoading() const { return http_->isRunning() || pendingFailure_ || parsing_; }
  QString shownText() const { return toPlainText(); }
  // Why the last load failed, in Chinese; empty after a success.
  QString failureReason() const { return failureReason_; }

  // Handles a clicked link: http/https go to the opener, a bare #fragment scrolls,
  // every other scheme is dropped. Returns whether the URL was handed to the opener.
  bool activateLink(const QUrl& link);

  // Never lets QTextDocument reach for files, qrc or data: URLs: it falls back to reading
  // local files whenever this returns a null variant, so every branch returns a value.
  QVariant loadResource(int type, const QUrl& name) override;

  // Our own context menu, in Chinese whatever the locale and installed translations: 复制,
  // 复制链接地址 over a link, 全选. The caller owns it.
  QMenu* createNewsMenu(const QPoint& viewportPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 signals:
  void finished(bool ok);

 private:
  void startRequest(const QUrl& url);
  void onHead();
  void onBody(const QByteArray& chunk);
  void onFetched();
  void onFetchFailed(NewsHttp::Error error, int code);
  void showPage(const QString& html);
  void fail(const QString& reason);
  void succeed(const QByteArray& body, const QByteArray& contentType);
  void showMessage(const QString& headline, const QString& detail);
  void centreMessage();
  void setMessageColours(bool on);

  NewsHttp* http_;
  QTimer deadline_;
  UrlOpener opener_;
  QUrl pageUrl_;
  QByteArray body_;
  // Rewrites fetched pages into the bounded subset, one at a time, off the UI thread.
  QThreadPool parser_;
  bool parsing_ = false;
  QString failureReason_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  qint64 sizeCap_ = kDefaultSizeCap;
  int redirects_ = 0;
  quint64 generation_ = 0;
  bool pendingFailure_ = false;
  bool showingMessage_ = false;
};
