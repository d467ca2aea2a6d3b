#pragma once
// The About box: a borderless yellow-edged card with the icon, product name, version,
// a few words of thanks and a single OK button.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  static constexpr QSize kClientSize{295, 203};

  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* OKButton;

  // There is only one answer: Escape and closing count as OK too.
  void reject() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
};
