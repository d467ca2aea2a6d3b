#pragma once
// The About box: a borderless yellow-edged card with the icon, product name, version,
// a few words of thanks and a single OK button.

#include "CardBox.h"

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public TCardBox {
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
};
