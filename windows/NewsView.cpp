// The light news view: the page the news program describes, built here and shown in a rich-text
// view that loads nothing.
#include "NewsView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "NewsDoc.h"
#include "NewsResult.h"

#ifndef VEXA_NEWS_PROGRAM
#define VEXA_NEWS_PROGRAM "../libexec/vexa/vexa-news"
#endif

namespace {

using vexa::news::Outcome;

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

// Every message is worded here: the program names an outcome, never a text of its own.
QString reasonFor(Outcome outcome, long number) {
  switch (outcome) {
    case Outcome::HostNotFound: return QStringLiteral("找不到新闻服务器。");
    case Outcome::Refused: return QStringLiteral("新闻服务器拒绝了连接。");
    case Outcome::Closed: return QStringLiteral("连接被服务器中断。");
    case Outcome::Tls: return QStringLiteral("安全连接建立失败。");
    case Outcome::BadAnswer: return QStringLiteral("服务器的回应无法识别。");
    case Outcome::TooLarge: return QStringLiteral("页面太大。");
    case Outcome::Unreadable: return QStringLiteral("页面格式无法显示。");
    case Outcome::Timeout: return QStringLiteral("等待超时。");
    case Outcome::HttpError: return QStringLiteral("服务器返回错误 %1。").arg(number);
    case Outcome::RedirectRefused: return QStringLiteral("页面跳转到了不允许的地址。");
    case Outcome::TooManyRedirects: return QStringLiteral("页面跳转次数过多。");
    case Outcome::Page:
    case Outcome::Other: break;
  }
  return QStringLiteral("网络错误（代码 %1）。").arg(number);
}

// What a news program that could not be started, or that ended without a well-formed answer,
// is shown as: the load failed for a reason of our own making, not the network's.
const QString kProgramFailed = QStringLiteral("网络错误（代码 2）。");

#ifdef Q_OS_WIN
// A job for the program that QProcess started suspended: in it before it runs an instruction,
// and then let run. The job ends it when its handle closes, which the system does for the game
// however the game ends; one process in it, so that nothing the program might start outlives
// it. Null, with the program killed by the caller, where any step fails.
HANDLE adoptIntoJob(const PROCESS_INFORMATION& started) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  // QProcess keeps the primary thread's handle, never resuming it (it starts nothing suspended
  // of its own accord): resumed here once, after the assignment.
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0 ||
      AssignProcessToJobObject(job, started.hProcess) == 0 || ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}
#endif

QString& programOverride() {
  static QString path;
  return path;
}

// The page built from its description through QTextCursor alone: the records were checked
// against every bound on the way in, so whatever they say costs the layout no more than they allow.
class PageBuilder {
 public:
  explicit PageBuilder(QTextDocument* document) : cursor_(document) { containers_.emplace_back(); }

  void build(const std::vector<vexa::news::DocRecord>& records) {
    using vexa::news::DocKind;
    for (const vexa::news::DocRecord& r : records) {
      switch (r.kind) {
        case DocKind::Paragraph: paragraph(r.n[0], false); break;
        case DocKind::Pre: paragraph(0, true); break;
        case DocKind::Heading: heading(r.n[0], r.n[1]); break;
        case DocKind::Item: item(r.n[0], r.n[1] == 1); break;
        case DocKind::Rule: rule(); break;
        case DocKind::Link:
          links_.push_back(QString::fromUtf8(r.text.data(), static_cast<qsizetype>(r.text.size())));
          break;
        case DocKind::Text: text(static_cast<unsigned>(r.n[0]), r.n[1], r.text); break;
        case DocKind::Break:
          put(QString(QChar::LineSeparator), blockChars_);
          wordRun_ = 0;
          break;
        case DocKind::Image: image(r.n[0], r.n[1], r.text); break;
        case DocKind::Table: table(r.n[0], r.n[1]); break;
        case DocKind::Cell: cell(r.n[0], r.n[1], r.n[2], r.n[3]); break;
        case DocKind::End: end(); break;
      }
    }
  }

 private:
  // The page or a cell: whether its current block is still the empty one it came with, and
  // the lists open in it, by depth.
  struct Container {
    bool fresh = true;
    std::vector<QTextList*> lists;
  };
  struct Table {
    QTextTable* table;
    bool inCell = false;
  };

  void block(const QTextBlockFormat& format, const QTextCharFormat& chars) {
    Container& c = containers_.back();
    if (c.fresh) {
      if (QTextList* list = cursor_.currentList()) list->remove(cursor_.block());
      cursor_.setBlockFormat(format);
      cursor_.setBlockCharFormat(chars);
      c.fresh = false;
    } else {
      cursor_.insertBlock(format, chars);
    }
    blockChars_ = chars;
    wordRun_ = 0;
  }

  static QTextBlockFormat aligned(int align) {
    QTextBlockFormat format;
    format.setBottomMargin(6);
    if (align == 1) format.setAlignment(Qt::AlignLeft);
    if (align == 2) format.setAlignment(Qt::AlignHCenter);
    if (align == 3) format.setAlignment(Qt::AlignRight);
    return format;
  }

  void paragraph(int align, bool fixed) {
    QTextCharFormat chars;
    if (fixed) chars.setFontFixedPitch(true), chars.setFontFamilies({QStringLiteral("monospace")});
    containers_.back().lists.clear();
    block(aligned(align), chars);
  }

  void heading(int level, int align) {
    QTextBlockFormat format = aligned(align);
    format.setHeadingLevel(level);
    QTextCharFormat chars;
    chars.setFontWeight(QFont::Bold);
    chars.setProperty(QTextFormat::FontSizeAdjustment, 4 - std::max(level, 2));  // as h1 to h6 in HTML
    containers_.back().lists.clear();
    block(format, chars);
  }

  void item(int depth, bool ordered) {
    block(QTextBlockFormat(), QTextCharFormat());
    std::vector<QTextList*>& lists = containers_.back().lists;
    lists.resize(static_cast<std::size_t>(depth), nullptr);
    QTextList*& list = lists.back();
    const QTextListFormat::Style style = ordered      ? QTextListFormat::ListDecimal
                                         : depth == 1 ? QTextListFormat::ListDisc
                                         : depth == 2 ? QTextListFormat::ListCircle
                                                      : QTextListFormat::ListSquare;
    if (list != nullptr && list->format().style() == style) {
      list->add(cursor_.block());
    } else {
      QTextListFormat format;
      format.setStyle(style);
      format.setIndent(depth);
      list = cursor_.createList(format);
    }
  }

  void rule() {
    QTextBlockFormat format;
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    containers_.back().lists.clear();
    block(format, QTextCharFormat());
  }

  void put(const QString& text, const QTextCharFormat& format) {
    cursor_.insertText(text, format);
    containers_.back().fresh = false;
  }

  void text(unsigned styles, int link, std::string_view bytes) {
    using vexa::news::Style;
    QTextCharFormat format = blockChars_;
    if (styles & Style::Bold) format.setFontWeight(QFont::Bold);
    if (styles & Style::Italic) format.setFontItalic(true);
    if (styles & Style::Underline) format.setFontUnderline(true);
    if (styles & Style::Strike) format.setFontStrikeOut(true);
    if (styles & Style::Code) format.setFontFixedPitch(true), format.setFontFamilies({QStringLiteral("monospace")});
    if (link > 0) {
      format.setAnchor(true);
      format.setAnchorHref(links_[static_cast<std::size_t>(link - 1)]);
      format.setFontUnderline(true);
      format.setForeground(QColor(0, 0, 238));
    }
    put(breakable(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))), format);
  }

  // A word longer than a line is broken by the layout at great cost: it gets a place to break
  // (a zero-width space) after every kWordChars characters without one.
  QString breakable(const QString& text) {
    static constexpr int kWordChars = 40;
    QString out;
    out.reserve(text.size() + text.size() / kWordChars);
    for (const QChar c : text) {
      const bool breaks = c.isSpace() || c == QChar(0x200b) || (c.unicode() >= 0x2e80 && c.unicode() <= 0xa4cf) ||
                          (c.unicode() >= 0xac00 && c.unicode() <= 0xd7af) ||
                          (c.unicode() >= 0xf900 && c.unicode() <= 0xfaff);
      if (breaks) {
        wordRun_ = 0;
      } else if (++wordRun_ > kWordChars) {
        out += QChar(0x200b);
        wordRun_ = 1;
      }
      out += c;
    }
    return out;
  }

  void image(int width, int height, std::string_view name) {
    // By name only: the view's loadResource answers every image with a blank pixel.
    QTextImageFormat format;
    format.setName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (width > 0) format.setWidth(width);
    if (height > 0) format.setHeight(height);
    cursor_.insertImage(format);
    containers_.back().fresh = false;
  }

  void table(int rows, int columns) {
    QTextTableFormat format;
    format.setBorder(1);
    format.setCellSpacing(0);
    format.setCellPadding(2);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    containers_.back().lists.clear();
    tables_.push_back(Table{cursor_.insertTable(rows, columns, format)});
  }

  void cell(int row, int column, int rowspan, int colspan) {
    Table& t = tables_.back();
    if (t.inCell) containers_.pop_back();
    if (rowspan > 1 || colspan > 1) t.table->mergeCells(row, column, rowspan, colspan);
    cursor_ = t.table->cellAt(row, column).firstCursorPosition();
    containers_.emplace_back();
    t.inCell = true;
    blockChars_ = QTextCharFormat();
    wordRun_ = 0;
  }

  void end() {
    const Table t = tables_.back();
    tables_.pop_back();
    if (t.inCell) containers_.pop_back();
    // On in the block after the table, which the table left empty.
    cursor_.setPosition(t.table->lastPosition() + 1);
    containers_.back().fresh = true;
    blockChars_ = QTextCharFormat();
    wordRun_ = 0;
  }

  QTextCursor cursor_;
  std::vector<Container> containers_;
  std::vector<Table> tables_;
  std::vector<QString> links_;
  QTextCharFormat blockChars_;
  int wordRun_ = 0;  // characters since the last place a line may break
};

}  // namespace

QString NewsView::defaultProgram() {
  if (!programOverride().isEmpty()) return programOverride();
  // Relative to the game's own folder, never the current one (the player's) or PATH.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VEXA_NEWS_PROGRAM));
}

void NewsView::setDefaultProgram(const QString& path) { programOverride() = path; }

NewsView::NewsView(QWidget* parent) : QTextBrowser(parent), program_(defaultProgram()) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &NewsView::activateLink);

  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, [this] { fail(QStringLiteral("等待超时。")); });
}

NewsView::~NewsView() { stopProgram(); }

void NewsView::stopProgram() {
  QProcess* process = std::exchange(process_, nullptr);
  if (process == nullptr) return;
  process->disconnect(this);
  // Killed, never waited for in a page's time: SIGKILL ends even a parse that cannot be
  // interrupted, and reaping what is already dead takes no longer than the kernel's bookkeeping.
  if (process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(1000);
  }
  // Perhaps inside one of its own signals: gone once back in the event loop (or with the view).
  process->deleteLater();
#ifdef Q_OS_WIN
  if (job_ != nullptr) CloseHandle(std::exchange(job_, nullptr));
#endif
}

void NewsView::navigate(const QUrl& url) {
  stopProgram();
  deadline_.stop();
  ++generation_;
  pendingFailure_ = false;
  failureReason_.clear();
  output_.clear();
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

  // One deadline for the whole load, redirects and the rewriting included: a server that
  // answers a byte at a time, or never, a name server that never answers and a page that takes
  // the parser minutes are all given up on after it, by killing the program.
  process_ = new QProcess(this);
  process_->setProgram(program_);
  QStringList arguments = extraArguments_;
  arguments << QStringLiteral("--timeout-ms") << QString::number(timeout_.count()) << QStringLiteral("--size-cap")
            << QString::number(sizeCap_) << QString::fromLatin1(url.toEncoded());
  process_->setArguments(arguments);
  process_->setInputChannelMode(QProcess::ManagedInputChannel);
  // What it says on its error output (which confinement it could not have) is the player's to read.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(process_, &QProcess::readyReadStandardOutput, this, &NewsView::onOutput);
  connect(process_, &QProcess::finished, this, &NewsView::onFinished);
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) fail(kProgramFailed);
  });
  deadline_.start(timeout_);
#ifdef Q_OS_WIN
  // Started suspended, to be put in its job before it runs (adoptIntoJob). QProcess hands the
  // modifier its own PROCESS_INFORMATION, which it fills and keeps while the process is known.
  auto started = std::make_shared<PROCESS_INFORMATION*>(nullptr);
  process_->setCreateProcessArgumentsModifier([started](QProcess::CreateProcessArguments* args) {
    args->flags |= CREATE_SUSPENDED;
    *started = args->processInformation;
  });
#endif
  process_->start();
  if (process_ == nullptr) return;  // it could not start: already told
#ifdef Q_OS_WIN
  if (process_->state() != QProcess::Running || *started == nullptr || (job_ = adoptIntoJob(**started)) == nullptr) {
    fail(kProgramFailed);  // killed there, still suspended
    return;
  }
#endif
  process_->closeWriteChannel();
}

void NewsView::onOutput() {
  // Never more than the header line and the subset's bound: a program that says more is wrong.
  const qint64 room =
      static_cast<qint64>(vexa::news::kMaxHeaderLine + 1 + vexa::news::kMaxSubsetBytes) - output_.size() + 1;
  output_ += process_->read(std::max<qint64>(0, room));
  if (output_.size() > static_cast<qsizetype>(vexa::news::kMaxHeaderLine + 1 + vexa::news::kMaxSubsetBytes)) {
    fail(kProgramFailed);
    return;
  }
  bool malformed = false;
  vexa::news::parseResultHead(std::string_view(output_.constData(), static_cast<std::size_t>(output_.size())),
                              &malformed);
  if (malformed) fail(kProgramFailed);
}

void NewsView::onFinished(int code, QProcess::ExitStatus status) {
  if (process_ == nullptr) return;
  onOutput();
  if (process_ == nullptr) return;         // failed on what it read
  output_ += process_->readAll().left(1);  // a byte past what was read is one too many
  bool malformed = false;
  const auto head = vexa::news::parseResultHead(
      std::string_view(output_.constData(), static_cast<std::size_t>(output_.size())), &malformed);
  // A crash, an exit with an error, a missing or broken header, or bytes missing or left over.
  if (status != QProcess::NormalExit || code != 0 || !head ||
      static_cast<std::size_t>(output_.size()) != head->headerBytes + head->length) {
    fail(kProgramFailed);
    return;
  }
  if (head->outcome != Outcome::Page) {
    fail(reasonFor(head->outcome, head->number));
    return;
  }
  // The page: its address after redirects on the first line (what its links are relative to),
  // then its description, read as if the program had been taken over.
  const QByteArray payload = output_.mid(static_cast<qsizetype>(head->headerBytes));
  const qsizetype newline = payload.indexOf('\n');
  const QByteArray addressBytes = payload.left(std::max<qsizetype>(0, newline));
  const QUrl address = QUrl::fromEncoded(addressBytes, QUrl::TolerantMode);
  const auto doc = newline < 0 || !vexa::news::plainText(std::string_view(
                                      addressBytes.constData(), static_cast<std::size_t>(addressBytes.size())))
                       ? std::nullopt
                       : vexa::news::readDoc(std::string_view(payload.constData() + newline + 1,
                                                              static_cast<std::size_t>(payload.size() - newline - 1)));
  if (!doc || !isWebUrl(address)) {
    fail(kProgramFailed);
    return;
  }
  stopProgram();
  deadline_.stop();
  pageUrl_ = address;
  showRecords(*doc);
  output_.clear();
  emit finished(true);
}

bool NewsView::showDoc(std::string_view doc) {
  const auto records = vexa::news::readDoc(doc);
  if (!records) return false;
  showRecords(*records);
  return true;
}

void NewsView::showRecords(const std::vector<vexa::news::DocRecord>& records) {
  setMessageColours(false);
  QTextDocument* page = document();
  page->clear();
  QTextFrame* root = page->rootFrame();
  QTextFrameFormat format = root->frameFormat();
  format.setMargin(page->documentMargin());
  root->setFrameFormat(format);
  // One edit for the layout: laid out once at its end, not again after every insertion (a table's
  // every cell would lay out the whole table anew).
  page->setUndoRedoEnabled(false);
  QTextCursor edit(page);
  edit.beginEditBlock();
  PageBuilder(page).build(records);
  edit.endEditBlock();
}

void NewsView::fail(const QString& reason) {
  stopProgram();
  deadline_.stop();
  pendingFailure_ = false;
  output_.clear();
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
