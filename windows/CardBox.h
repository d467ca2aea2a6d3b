// Our boxes' common form: a borderless dialog whose black card sits inside a thin yellow edge,
// centred on its parent's screen, answered by OK alone, and handing the keyboard back to the
// window below as it goes.
#pragma once

#include <QDialog>

class QFrame;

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

  void showEvent(QShowEvent* event) override;

 private:
  QFrame* card_;
};
