// The toolkit's own texts a player can meet are Chinese under any locale, the C locale included.
#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <memory>

#include <gtest/gtest.h>

#include "Translations.h"

namespace {

// Sets the default locale to C once for the whole suite and installs the translations, then checks
// the words Qt itself puts on message box buttons and in a text browser's context menu. Both tests
// rely on that suite setup and build their own widgets, so they share no other state.
class Chinese : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QLocale::setDefault(QLocale::c());
    InstallChineseTranslations();
  }
};

// Strips what may hold Latin letters without being words: mnemonics, a shortcut after a tab, and
// dots. "复制(&C)\tCtrl+C" is reduced to "复制" and passes; a text with nothing left fails.
bool IsChinese(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|\\t.*$|\\.\\.\\.")));
  return !text.isEmpty() && !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

TEST_F(Chinese, MessageBoxButtons) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("游戏提示"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST_F(Chinese, TheTextViewsContextMenu) {
  QTextBrowser view;
  view.setHtml(QStringLiteral("<p><a href='https://example.org/'>链接</a> 文字</p>"));
  view.resize(300, 200);
  view.selectAll();
  const QPoint onLink = view.cursorRect(view.document()->find(QStringLiteral("链接"))).center();
  // The menu depends on where it is asked for, so it is built once over the link and once away
  // from it.
  for (QPoint at : {onLink, QPoint(250, 150)}) {
    std::unique_ptr<QMenu> menu(view.createStandardContextMenu(at));
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      EXPECT_TRUE(IsChinese(action->text())) << action->text().toStdString();
    }
  }
}

}  // namespace
