// The light news view: a bounded HTTP fetch and a rich-text view that loads nothing itself.
#include "NewsView.h"

#include "NewsText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTextDocument>
#include <QTextFrame>

#include "NewsPage.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

const QString kCannotOpen = QStringLiteral("新闻页面暂时无法打开。");

bool isWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Names under .invalid can never resolve; answering at once spares the user a DNS wait
// when the build was made without a real news host.
bool isReservedInvalidHost(const QUrl& url) {
  QString host = url.host().toLower();
  if (host.endsWith(u'.')) host.chop(1);
  return host == u"invalid" || host.endsWith(u".invalid");
}

QString reasonFor(NewsHttp::Error error, int code) {
  switch (error) {
    case NewsHttp::Error::HostNotFound: return QStringLiteral("找不到新闻服务器。");
    case NewsHttp::Error::Refused: return QStringLiteral("新闻服务器拒绝了连接。");
    case NewsHttp::Error::Closed: return QStringLiteral("连接被服务器中断。");
    case NewsHttp::Error::Tls: return QStringLiteral("安全连接建立失败。");
    case NewsHttp::Error::BadAnswer: return QStringLiteral("服务器的回应无法识别。");
    case NewsHttp::Error::TooLarge: return QStringLiteral("页面太大。");
    case NewsHttp::Error::Unreadable: return QStringLiteral("页面格式无法显示。");
    case NewsHttp::Error::Timeout: return QStringLiteral("等待超时。");
    case NewsHttp::Error::Other: break;
  }
  return QStringLiteral("网络错误（代码 %1）。").arg(code);
}

}  // namespace

NewsView::NewsView(QWidget* parent)
    : QTextBrowser(parent),
      http_(new NewsHttp(this)),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &NewsView::activateLink);
  connect(http_, &NewsHttp::headReceived, this, &NewsView::onHead);
  connect(http_, &NewsHttp::bodyReceived, this, &NewsView::onBody);
  connect(http_, &NewsHttp::finished, this, &NewsView::onFetched);
  connect(http_, &NewsHttp::failed, this, &NewsView::onFetchFailed);

  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, [this] { fail(QStringLiteral("等待超时。")); });
}

NewsView::~NewsView() {
  http_->abort();
  // A page still being rewritten is waited for: its result is posted to this view.
  parser_.clear();
  parser_.waitForDone();
}

void NewsView::navigate(const QUrl& url) {
  // libcurl and Gumbo are opened here, on the UI thread, for every load alike (one that fails
  // early as well): the rewriting beside this thread then only reads their table.
  NewsHttp::openLibraries();
  http_->abort();
  deadline_.stop();
  ++generation_;
  pendingFailure_ = false;
  parsing_ = false;
  failureReason_.clear();
  body_.clear();
  redirects_ = 0;
  pageUrl_ = url;
  showMessage(QStringLiteral("正在打开新闻页面……"), QString());

  QString early;
  if (!isWebUrl(url))
    early = QStringLiteral("新闻地址无效。");
  else if (isReservedInvalidHost(url))
    early = QStringLiteral("没有配置新闻服务器。");
  if (!early.isEmpty()) {
    // Reported from the event loop, so callers connecting after navigate() still hear it.
    pendingFailure_ = true;
    QTimer::singleShot(0, this, [this, early, gen = generation_] {
      if (gen == generation_ && pendingFailure_) fail(early);
    });
    return;
  }

  // One deadline for the whole load, redirects included: a server that answers a byte at a
  // time, or never, is given up on after it.
  deadline_.start(timeout_);
  startRequest(url);
}

void NewsView::startRequest(const QUrl& url) {
  pageUrl_ = url;
  body_.clear();
  // What is left of the one deadline, so that curl gives up with the view.
  const auto left = std::chrono::milliseconds(std::max(1, deadline_.remainingTime()));
  http_->get(url, sizeCap_, left);
}

void NewsView::onHead() {
  // Decided on the head alone: neither a redirect's nor an error page's body is wanted.
  const int status = http_->status();
  if (status >= 300 && status < 400) {
    const QByteArray location = http_->header("location");
    if (!location.isEmpty()) {
      const QUrl target = pageUrl_.resolved(QUrl::fromEncoded(location));
      const bool downgrade = pageUrl_.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                             target.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
      // A secure page never leads on to one anyone on the way can rewrite.
      if (!isWebUrl(target) || downgrade)
        fail(QStringLiteral("页面跳转到了不允许的地址。"));
      else if (++redirects_ > kMaxRedirects)
        fail(QStringLiteral("页面跳转次数过多。"));
      else
        startRequest(target);
      return;
    }
  }
  bool declared = false;
  const qint64 length = http_->header("content-length").toLongLong(&declared);
  if (status >= 400)
    fail(QStringLiteral("服务器返回错误 %1。").arg(status));
  else if (status < 200 || status >= 300)
    fail(QStringLiteral("服务器的回应无法识别。"));
  else if (declared && length > sizeCap_)
    fail(QStringLiteral("页面太大。"));
}

void NewsView::onBody(const QByteArray& chunk) {
  // Counted after decompression, which is what costs memory; the client holds the same cap.
  if (body_.size() + chunk.size() > sizeCap_) {
    fail(QStringLiteral("页面太大。"));
    return;
  }
  body_ += chunk;
}

void NewsView::onFetched() {
  const QByteArray body = std::exchange(body_, {});
  succeed(body, http_->header("content-type"));
}

void NewsView::onFetchFailed(NewsHttp::Error error, int code) { fail(reasonFor(error, code)); }

void NewsView::succeed(const QByteArray& body, const QByteArray& contentType) {
  const QByteArray mime = contentType.split(';').first().trimmed().toLower();
  const bool html = mime.isEmpty() || mime == "text/html" || mime == "application/xhtml+xml";
  if (!html && mime != "text/plain") {
    fail(QStringLiteral("页面格式无法显示。"));
    return;
  }
  QString text = vexa::news::decodePage(body, contentType);
  // Plain text goes the same way, as lines of a page, so that its size is bounded alike.
  if (!html) text = QStringLiteral("<p>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + "</p>";
  // Parsing a hostile page can take a while: it is done beside the UI thread, which only lays
  // out the bounded subset that comes back. The deadline keeps running meanwhile.
  parsing_ = true;
  QPointer<NewsView> self(this);
  parser_.start([self, gen = generation_, utf8 = text.toUtf8()] {
    std::string subset = vexa::news::boundedPage(std::string_view(utf8.constData(), utf8.size()));
    QMetaObject::invokeMethod(
        self.data(),
        [self, gen, page = QString::fromStdString(subset)] {
          if (self && gen == self->generation_ && self->parsing_) self->showPage(page);
        },
        Qt::QueuedConnection);
  });
}

void NewsView::showPage(const QString& html) {
  deadline_.stop();
  parsing_ = false;
  setMessageColours(false);
  setHtml(html);
  emit finished(true);
}

void NewsView::fail(const QString& reason) {
  http_->abort();
  deadline_.stop();
  pendingFailure_ = false;
  parsing_ = false;
  body_.clear();
  failureReason_ = reason;
  showMessage(kCannotOpen, reason);
  emit finished(false);
}

void NewsView::showMessage(const QString& headline, const QString& detail) {
  setMessageColours(true);
  QString html = QStringLiteral("<p align=\"center\">%1</p>").arg(headline.toHtmlEscaped());
  if (!detail.isEmpty()) html += QStringLiteral("<p align=\"center\">%1</p>").arg(detail.toHtmlEscaped());
  setHtml(html);
  showingMessage_ = true;
  centreMessage();
}

// Centred vertically as well, by a top margin: a rich-text document has no vertical alignment.
void NewsView::centreMessage() {
  if (!showingMessage_) return;
  QTextFrame* root = document()->rootFrame();
  QTextFrameFormat format = root->frameFormat();
  format.setTopMargin(0);
  root->setFrameFormat(format);
  const qreal free = viewport()->height() - document()->size().height();
  format.setTopMargin(std::max<qreal>(0, free / 2));
  root->setFrameFormat(format);
}

// The page itself keeps the usual white paper: its own colours assume it.
void NewsView::setMessageColours(bool on) {
  QPalette colours = QGuiApplication::palette();
  if (on) {
    colours.setColor(QPalette::Base, kMessageBackground);
    colours.setColor(QPalette::Text, kMessageText);
  }
  setPalette(colours);
  showingMessage_ = false;
}

void NewsView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  centreMessage();
}

QMenu* NewsView::createNewsMenu(const QPoint& viewportPos) {
  auto* menu = new QMenu(this);
  QAction* copyText = menu->addAction(QStringLiteral("复制"), this, &QTextEdit::copy);
  copyText->setEnabled(textCursor().hasSelection());
  const QString anchor = anchorAt(viewportPos);
  if (!anchor.isEmpty()) {
    const QUrl link = pageUrl_.resolved(QUrl(anchor));
    menu->addAction(QStringLiteral("复制链接地址"), this,
                    [link] { QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded)); });
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("全选"), this, &QTextEdit::selectAll);
  return menu;
}

void NewsView::contextMenuEvent(QContextMenuEvent* event) {
  // Delivered through the viewport: the position is the viewport's already.
  QMenu* menu = createNewsMenu(event->pos());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool NewsView::activateLink(const QUrl& link) {
  if (link.scheme().isEmpty() && link.host().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
    scrollToAnchor(link.fragment());
    return false;
  }
  const QUrl target = link.isRelative() ? pageUrl_.resolved(link) : link;
  if (!isWebUrl(target) || !opener_) return false;
  opener_(target);
  return true;
}

QVariant NewsView::loadResource(int type, const QUrl& name) {
  Q_UNUSED(name);
  // Page images and style sheets are not fetched at all: the news page is text, and a
  // second download path would need its own bounds. A blank pixel keeps the image
  // handler from trying the name as a file path.
  if (type == QTextDocument::ImageResource) {
    static const QImage blank = [] {
      QImage img(1, 1, QImage::Format_ARGB32);
      img.fill(Qt::transparent);
      return img;
    }();
    return blank;
  }
  if (type == QTextDocument::StyleSheetResource) return QVariant(QString());
  return QVariant(QByteArray());
}
