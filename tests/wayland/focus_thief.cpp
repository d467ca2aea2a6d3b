// Another program on the desktop: a plain window that the compositor focuses when it appears,
// taking the keyboard from the game, until it is killed.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("另一个程序"));
  window.resize(200, 100);
  window.show();
  return QApplication::exec();
}
