#pragma once
// A deliberately small web view for the news page: one HTML document, fetched and described as a
// bounded subset by the news program (vexa-news) in a process of its own, and shown by
// QTextBrowser. No scripts, no local files, nothing fetched besides the page itself, and no
// markup from the program: the view checks the description against its bounds and builds the
// document itself. It reads at most the description's bound from the program and kills it at
// the deadline; a program that fails, crashes, hangs, says too much or says it wrong, or
// describes a page past any bound, is a failure to load, never a page.

#include <QColor>
#include <QProcess>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

namespace vexa::news {
struct DocRecord;
}

class QMenu;

class NewsView : public QTextBrowser {
  Q_OBJECT
 public:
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

  // The news program: in the libexec folder beside the game's on Linux (../libexec/vexa/
  // vexa-news from the game's own folder), beside vexa.exe on Windows; never looked up on PATH.
  static QString defaultProgram();
  // Where views made from now on look instead (the tests' and benchmarks' build-tree program).
  static void setDefaultProgram(const QString& path);

  // Starts loading url, dropping any load in progress. Returns at once; finished() follows.
  void navigate(const QUrl& url);

  // Limits for the next navigate(). The timeout bounds the whole load, redirects included,
  // and also any single stall; the cap counts body bytes after decompression.
  void setTimeout(std::chrono::milliseconds total) { timeout_ = total; }
  void setSizeCap(qint64 bytes) { sizeCap_ = bytes; }

  // Another news program, and arguments put before the address (for the tests: fixed answers
  // for the name lookup, certificates to trust, a program that misbehaves).
  void setProgram(const QString& path, const QStringList& extraArguments = {}) {
    program_ = path;
    extraArguments_ = extraArguments;
  }

  // How allowed links leave the program; the news window gives it the desktop's opener. Without
  // one, links open nothing.
  void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

  bool isLoading() const { return process_ != nullptr || pendingFailure_; }
  QString shownText() const { return toPlainText(); }
  // Why the last load failed, in Chinese; empty after a success.
  QString failureReason() const { return failureReason_; }

  // Shows a page from its description (NewsDoc.h) if it keeps every bound; false, and nothing
  // changed, if not. (The load does this with what the program wrote; the benchmark directly.)
  bool showDoc(std::string_view doc);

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
  void onOutput();
  void onFinished(int code, QProcess::ExitStatus status);
  void stopProgram();
  void showRecords(const std::vector<vexa::news::DocRecord>& records);
  void fail(const QString& reason);
  void showMessage(const QString& headline, const QString& detail);
  void centreMessage();
  void setMessageColours(bool on);

  QString program_;
  QStringList extraArguments_;
  QProcess* process_ = nullptr;  // the news program of the load in progress
#ifdef Q_OS_WIN
  // The job the program runs in: closing it (with the view, or with the game however it ends)
  // ends the program.
  void* job_ = nullptr;
#endif
  QByteArray output_;
  QTimer deadline_;
  UrlOpener opener_;
  QUrl pageUrl_;
  QString failureReason_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  qint64 sizeCap_ = kDefaultSizeCap;
  quint64 generation_ = 0;
  bool pendingFailure_ = false;
  bool showingMessage_ = false;
};
