// The best games window: the ten best finished games of each mode, best first, in the look of
// the About box, with the latest game of this run marked.
#pragma once

#include <array>
#include <optional>

#include "CardBox.h"
#include "PlayerData.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TRecordsBox final : public TCardBox {
  Q_OBJECT
 public:
  explicit TRecordsBox(QWidget* parent = nullptr);

  // The latest game finished in this run, to be marked wherever it stands in its table.
  using Latest = std::optional<std::pair<TGameMode, TGameRecord>>;

  // Fills the tables from `records` as they stand now.
  void Show(const TRecords& records, const Latest& latest);

  QTableWidget* Table(TGameMode mode) const { return tables_[static_cast<std::size_t>(mode)]; }
  QLabel* NotKept() const { return notKept_; }
  QPushButton* OKButton;

  // How a game's length and end read in the table.
  static QString Duration(qint64 seconds);
  static QString When(const QDateTime& finished);

 private:
  void Fill(TGameMode mode, const QList<TGameRecord>& table, const Latest& latest);

  std::array<QTableWidget*, 2> tables_{};
  QLabel* notKept_;
};
