// The best games window.
#include "RecordsBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include "Skin.h"

namespace {

// Every geometry below is an absolute position inside this fixed size, so a change here means
// laying out the captions, tables and button again.
constexpr QSize kClientSize{472, 560};
const QStringList kColumns = {QStringLiteral("名次"), QStringLiteral("得分"), QStringLiteral("星星"),
                              QStringLiteral("称号"), QStringLiteral("日期"), QStringLiteral("用时")};
// One width for each entry of kColumns, in the same order. They add up to 454, the width of each
// table: the columns are fixed and there is no horizontal scroll bar, so a larger sum would cut
// off the last column.
constexpr int kColumnWidths[] = {40, 76, 44, 92, 134, 68};

QLabel* Caption(QWidget* parent, const QString& text, QRect geometry, const QColor& color, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

TRecordsBox::TRecordsBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("recordsBox"));
  setWindowTitle(QStringLiteral("最高纪录"));
  setFixedSize(kClientSize);
  // The About box's look: a black card inside a thin yellow edge.
  setAutoFillBackground(true);
  QPalette edge = palette();
  edge.setColor(QPalette::Window, Qt::yellow);
  setPalette(edge);
  // Created before the captions, tables and button because later siblings stack above earlier
  // ones; made last, the card would cover them. Its inset of one pixel on each side leaves the
  // dialog's yellow ground showing as the edge.
  auto* card = new QFrame(this);
  card->setGeometry(1, 1, kClientSize.width() - 2, kClientSize.height() - 2);
  card->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  card->setAutoFillBackground(true);
  QPalette black = card->palette();
  black.setColor(QPalette::Window, Qt::black);
  card->setPalette(black);

  Caption(this, QStringLiteral("最高纪录"), {20, 12, 200, 22}, Qt::blue, SongFont(16, true));
  const QString modeNames[] = {QStringLiteral("普通模式"), QStringLiteral("高级方块模式")};
  for (std::size_t mode = 0; mode < 2; ++mode) {
    // The blocks start at 40 and 280. Each table begins 20 lower and is 212 high, so the second
    // ends at 512, just above the bottom row with the button at 518.
    const int top = 40 + static_cast<int>(mode) * 240;
    Caption(this, modeNames[mode], {20, top, 200, 18}, Qt::red, SongFont(13, true));
    auto* table = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    table->setObjectName(mode == 0 ? QStringLiteral("normalTable") : QStringLiteral("advancedTable"));
    table->setGeometry(9, top + 20, 454, 212);
    table->setHorizontalHeaderLabels(kColumns);
    table->verticalHeader()->hide();
    // Ten rows of 18 and the header of 20 take 200 of the table's 212 pixels, so a full table
    // needs no scrolling.
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setFixedHeight(20);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < static_cast<int>(kColumns.size()); ++column)
      table->setColumnWidth(column, kColumnWidths[column]);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFont(SongFont(12));
    table->setStyleSheet(
        QStringLiteral("QTableWidget { background: black; color: white; }"
                       "QHeaderView::section { background: black; color: #80ff80; border: none; }"));
    // The index is the value of TGameMode, which Table() relies on; modeNames follows the same
    // order.
    tables_[mode] = table;
  }

  notKept_ = Caption(this, QStringLiteral("最高纪录无法保存，只保留到退出游戏为止。"), {20, 524, 340, 18}, Qt::red,
                     SongFont(12));
  notKept_->hide();

  OKButton = new QPushButton(QStringLiteral("确定"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(380, 518, 72, 30);
  OKButton->setFont(SongFont(12));
  QPalette red = OKButton->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  OKButton->setPalette(red);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Closing the window arrives here as well, and accept() leads on to done(), so every answer takes
// the same way out.
void TRecordsBox::reject() { accept(); }

void TRecordsBox::done(int result) {
  // The keyboard goes back to the game before the box goes: asked afterwards, the window
  // manager may already have handed it to another of our windows (the news window).
  if (parentWidget() != nullptr && parentWidget()->isVisible()) parentWidget()->activateWindow();
  QDialog::done(result);
}

// Hours appear only when there are any, and only the seconds are padded: 65 gives 1分05秒, 3725
// gives 1时2分05秒.
QString TRecordsBox::Duration(qint64 seconds) {
  const qint64 hours = seconds / 3600;
  const qint64 minutes = seconds / 60 % 60;
  const QString rest = QStringLiteral("%1分%2秒").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QStringLiteral("%1时").arg(hours) + rest : rest;
}

QString TRecordsBox::When(const QDateTime& finished) {
  return finished.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Replaces any earlier mark. The tables change only at the next Show(), so call this first.
void TRecordsBox::MarkLatest(TGameMode mode, const TGameRecord& record) { latest_.emplace(mode, record); }

// Only fills in the contents; it does not make the window visible. The cells are copies, so later
// changes to the records need another call.
void TRecordsBox::Show(const TRecords& records) {
  for (TGameMode mode : {TGameMode::Normal, TGameMode::Advanced}) Fill(mode, records.Table(mode));
  notKept_->setVisible(!records.Kept());
}

void TRecordsBox::Fill(TGameMode mode, const QList<TGameRecord>& table) {
  QTableWidget* view = Table(mode);
  view->clearContents();
  view->setRowCount(table.isEmpty() ? 1 : static_cast<int>(table.size()));
  if (table.isEmpty()) {
    auto* none = new QTableWidgetItem(QStringLiteral("还没有纪录"));
    none->setForeground(Qt::gray);
    // The message takes the whole first row, across all columns.
    view->setSpan(0, 0, 1, view->columnCount());
    view->setItem(0, 0, none);
    return;
  }
  // clearContents() leaves spans in place: without this, the message's span from an earlier empty
  // table would hide all but the place in the first row.
  view->clearSpans();
  for (int row = 0; row < table.size(); ++row) {
    const TGameRecord& record = table[row];
    // All the fields must be equal, so a record whose finishing time differs from the table's even
    // by milliseconds is not marked.
    const bool latest = latest_ && latest_->first == mode && latest_->second == record;
    // In the order of kColumns; the alignment below also goes by these positions, 3 being the
    // title and 4 the date.
    const QString cells[] = {QString::number(row + 1),      QString::number(record.score),
                             QString::number(record.stars), record.title,
                             When(record.finished),         Duration(record.seconds)};
    for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setTextAlignment(column == 3 || column == 4 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      // The game just finished stands out in yellow.
      if (latest) {
        item->setForeground(Qt::yellow);
        QFont bold = view->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      // The table owns the item and deletes it at the next clearContents().
      view->setItem(row, column, item);
    }
  }
}

void TRecordsBox::showEvent(QShowEvent* event) {
  // Centred on the main window's screen, as the About box is.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // The window has no frame, so size() is all of it. On a 1920x1080 screen at the origin, the
    // top left corner comes to (724, 260).
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}
