// Chinese for the toolkit's texts: the system's translations first, ours where they are absent.
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// What a player can see of the toolkit's own words: the buttons of our message boxes and the
// context menu of the news page. Used when the system's file is missing or lacks an entry.
class TOwnChinese final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    struct Entry {
      const char* context;
      const char* source;
      const char* chinese;
    };
    static const Entry kEntries[] = {
        {"QPlatformTheme", "OK", "确定"},
        {"QPlatformTheme", "Cancel", "取消"},
        {"QPlatformTheme", "Close", "关闭"},
        {"QWidgetTextControl", "&Copy", "复制(&C)"},
        {"QWidgetTextControl", "Copy &Link Location", "复制链接地址(&L)"},
        {"QWidgetTextControl", "Select All", "全选"},
        {"QMessageBox", "Show Details...", "显示细节..."},
    };
    for (const Entry& entry : kEntries)
      if (qstrcmp(context, entry.context) == 0 && qstrcmp(sourceText, entry.source) == 0)
        return QString::fromUtf8(entry.chinese);
    return {};
  }

  bool isEmpty() const override { return false; }
};

}  // namespace

void InstallChineseTranslations() {
  // They live as long as the program. The last installed is asked first: the system's file,
  // then our short list.
  static TOwnChinese own;
  QCoreApplication::installTranslator(&own);
  static QTranslator system;
  if (system.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&system);
}
