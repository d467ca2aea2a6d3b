// The best games window.
#include "RecordsBox.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "Skin.h"
#include "Texts.h"

namespace {

// The layout below is in absolute pixels within this size: the second table ends at 280 + 20 + 212
// = 512, just above the notice at 516, and the button ends at 518 + 49 = 567 of 575.
constexpr QSize kClientSize{471, 575};
const QStringList kColumns = {QStringLiteral("名次"), QStringLiteral("得分"), QStringLiteral("星星"),
                              QStringLiteral("称号"), QStringLiteral("日期"), QStringLiteral("用时")};
// One width per entry of kColumns, in the same order. They add up to 454, exactly the table's
// width; the horizontal scroll bar is off, so a wider column would push the last one out of view.
constexpr int kColumnWidths[] = {40, 76, 44, 92, 134, 68};
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

// Builds the widgets once, with tables of no rows; the rows come from Show().
TRecordsBox::TRecordsBox(QWidget* parent) : TCardBox(kClientSize, parent) {
  setObjectName(QStringLiteral("recordsBox"));
  setWindowTitle(QStringLiteral("最高纪录"));

  // Edges, title and button stand where the About box has them modulo four pixels: at a
  // fractional screen ratio they then fall on the same fractions of device pixels and draw alike.
  MakeTitle(QStringLiteral("最高纪录"), {21, 14, 200, 20});
  const QString modeNames[] = {QStringLiteral("普通模式"), QStringLiteral("高级方块模式")};
  // The index has to agree with TGameMode's numeric values, since Table() casts the mode to reach
  // tables_. The headings stand at 40 and 280.
  for (std::size_t mode = 0; mode < 2; ++mode) {
    const int top = 40 + static_cast<int>(mode) * 240;
    MakeLabel(this, {20, top, 200, 18}, modeNames[mode], Qt::red, SongFont(13, true), kLeft);
    auto* table = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    table->setObjectName(mode == 0 ? QStringLiteral("normalTable") : QStringLiteral("advancedTable"));
    // The header takes 20 pixels and ten rows of 18 take 180, so 200 of the 212 are used.
    table->setGeometry(9, top + 20, 454, 212);
    table->setHorizontalHeaderLabels(kColumns);
    table->verticalHeader()->hide();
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
    tables_[mode] = table;
  }

  notKept_ = MakeLabel(this, {20, 516, 350, 36}, QString(), Qt::red, SongFont(12), kLeft);
  notKept_->setWordWrap(true);
  notKept_->hide();

  // The About box's button, the same in every pixel.
  OKButton = MakeOKButton({386, 518, 65, 49});
}

// Seconds are padded to two digits, minutes are not, and hours appear only from 3600 on: 65 gives
// 1分05秒, 3725 gives 1时2分05秒.
QString TRecordsBox::Duration(qint64 seconds) {
  const qint64 hours = seconds / 3600;
  const qint64 minutes = seconds / 60 % 60;
  const QString rest = QStringLiteral("%1分%2秒").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QStringLiteral("%1时").arg(hours) + rest : rest;
}

QString TRecordsBox::When(const QDateTime& finished) {
  return finished.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void TRecordsBox::Show(const TRecords& records, const Latest& latest) {
  for (TGameMode mode : {TGameMode::Normal, TGameMode::Advanced}) Fill(mode, records.Table(mode), latest);
  notKept_->setText(RecordsNotKeptText(records.NotKept()));
  notKept_->setVisible(!records.Kept());
}

void TRecordsBox::Fill(TGameMode mode, const QList<TGameRecord>& table, const Latest& latest) {
  QTableWidget* view = Table(mode);
  // This removes the items but leaves row count and spans, which are set separately below.
  view->clearContents();
  view->setRowCount(table.isEmpty() ? 1 : static_cast<int>(table.size()));
  if (table.isEmpty()) {
    auto* none = new QTableWidgetItem(QStringLiteral("还没有纪录"));
    none->setForeground(Qt::gray);
    // The message needs the whole row, as the first column is only 40 pixels wide.
    view->setSpan(0, 0, 1, view->columnCount());
    view->setItem(0, 0, none);
    return;
  }
  // A span left by an earlier empty table would otherwise stretch the first record's rank over its
  // other cells.
  view->clearSpans();
  for (int row = 0; row < table.size(); ++row) {
    const TGameRecord& record = table[row];
    // Matched by mode and value, not by position, so the mark follows the record wherever it is
    // ranked; without a latest game no row is marked.
    const bool isLatest = latest && latest->first == mode && latest->second == record;
    const QString cells[] = {QString::number(row + 1), QString::number(record.score), QString::number(record.Stars()),
                             LevelTitle(record.level), When(record.finished),         Duration(record.seconds)};
    for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Columns 3 and 4, title and date, are left-aligned; the others are centred.
      item->setTextAlignment(column == 3 || column == 4 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      // The game just finished stands out in yellow.
      if (isLatest) {
        item->setForeground(Qt::yellow);
        // Starting from the table's font keeps its family and size, so only the weight changes.
        QFont bold = view->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      // The table takes ownership of the item.
      view->setItem(row, column, item);
    }
  }
}
