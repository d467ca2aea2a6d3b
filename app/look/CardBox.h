// Our boxes' common form: a borderless dialog whose black card sits inside a thin yellow edge,
// centred on its parent's screen, titled in blue and answered by a red OK alone, and handing
// the keyboard back to the window below as it goes. Every box draws these parts here, so the
// About box and the records box look the same where they are the same.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TCardBox : public QDialog {
  Q_OBJECT
 public:
  // There is only one answer: Escape and closing count as OK too.
  void reject() override;
  void done(int result) override;

 protected:
  TCardBox(QSize clientSize, QWidget* parent);

  // The black card, one pixel in from the edge.
  QFrame* Card() const { return card_; }
  // The box's title, in the card's title face, and its one answer, the red default OK button;
  // each box places them where its layout has them.
  QLabel* MakeTitle(const QString& text, QRect geometry);
  QPushButton* MakeOKButton(QRect geometry);

  void showEvent(QShowEvent* event) override;

 private:
  QFrame* card_;
};
