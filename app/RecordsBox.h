// The best games window: the ten best finished games of each mode, best first, in the look of
// the About box, with the latest game of this run marked.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "Records.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TRecordsBox final : public QDialog {
  Q_OBJECT
 public:
  explicit TRecordsBox(QWidget* parent = nullptr);

  // Fills the tables from `records` as they stand now.
  void Show(const TRecords& records);
  // The game just finished, to be marked wherever it stands in its table.
  void MarkLatest(TGameMode mode, const TGameRecord& record);

  QTableWidget* Table(TGameMode mode) const { return tables_[static_cast<std::size_t>(mode)]; }
  QLabel* NotKept() const { return notKept_; }
  QPushButton* OKButton;

  // There is only one answer: Escape and closing count as OK too.
  void reject() override;
  void done(int result) override;

  // How a game's length and end read in the table.
  static QString Duration(qint64 seconds);
  static QString When(const QDateTime& finished);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill(TGameMode mode, const QList<TGameRecord>& table);

  std::array<QTableWidget*, 2> tables_{};
  QLabel* notKept_;
  std::optional<std::pair<TGameMode, TGameRecord>> latest_;
};
