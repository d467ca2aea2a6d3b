// The best games: the table's order and cap, the announcement at game over, the records window,
// and a records file that is damaged, hostile, unwritable, shared by two games or cut by a kill.
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <csignal>

#include "AppFixture.h"
#include "Records.h"
#include "RecordsBox.h"
#include "Texts.h"

namespace {

TGameRecord Game(int score, const char* finished, qint64 seconds = 60) {
  TGameRecord record;
  record.score = score;
  record.stars = score / 1000;
  record.title = LevelTitle(score / 10000);
  record.finished = QDateTime::fromString(QString::fromLatin1(finished), Qt::ISODate).toUTC();
  record.seconds = seconds;
  return record;
}

QList<int> Scores(const QList<TGameRecord>& table) {
  QList<int> scores;
  for (const TGameRecord& record : table) scores << record.score;
  return scores;
}

QJsonObject Entry(const QJsonValue& score, const QString& finished = QStringLiteral("2026-01-02T03:04:05Z")) {
  const int stars = score.isDouble() ? static_cast<int>(score.toDouble()) / 1000 : 0;
  return {{"score", score}, {"stars", stars}, {"title", LevelTitle(0)}, {"finished", finished}, {"seconds", 42}};
}

QByteArray File(const QJsonArray& normal, int version = 1) {
  return QJsonDocument(QJsonObject{{"version", version}, {"normal", normal}, {"advanced", QJsonArray{}}}).toJson();
}

void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(RecordTable, KeepsTheTenBestBestFirstTheEarlierGameFirstOnATie) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("records.json"));
  TRecords records(path);
  records.Load();
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(500, "2026-03-01T10:00:00Z")), 1);
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(900, "2026-03-01T11:00:00Z")), 1);
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(500, "2026-02-01T10:00:00Z")), 2);  // earlier, ties first
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(500, "2026-04-01T10:00:00Z")), 4);
  for (int i = 0; i < 6; ++i) records.Enter(TGameMode::Normal, Game(1000 + i, "2026-05-01T10:00:00Z"));
  EXPECT_EQ(Scores(records.Table(TGameMode::Normal)),
            QList<int>({1005, 1004, 1003, 1002, 1001, 1000, 900, 500, 500, 500}));
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(100, "2026-06-01T10:00:00Z")), 0);  // did not make it
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(600, "2026-06-01T10:00:00Z")), 8);
  EXPECT_EQ(records.Table(TGameMode::Normal).size(), 10);
  EXPECT_EQ(records.Table(TGameMode::Normal).at(8).finished, Game(0, "2026-02-01T10:00:00Z").finished);
  EXPECT_TRUE(records.Table(TGameMode::Advanced).isEmpty());
  EXPECT_EQ(records.Enter(TGameMode::Advanced, Game(10, "2026-06-01T10:00:00Z")), 1);  // a table of its own
  EXPECT_TRUE(records.Kept());

  TRecords again(path);
  again.Load();
  EXPECT_FALSE(again.FoundDamage());
  EXPECT_EQ(again.Table(TGameMode::Normal), records.Table(TGameMode::Normal));
  EXPECT_EQ(again.Table(TGameMode::Advanced), records.Table(TGameMode::Advanced));
}

class Records : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->Records().Loaded(); }, 5000));
  }

  // Plays a game to GAME OVER with `score` points.
  void FinishGame(int score) {
    Activate();
    StartGame();
    window->Game->Score = score;
    Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));
    ASSERT_TRUE(window->labelover->isVisible());
  }

  // Opens the records window from the menu; `whileOpen` looks at it before OK closes it.
  void OpenRecords(const std::function<void(TRecordsBox&)>& whileOpen) {
    bool seen = false;
    QTimer::singleShot(50, window.get(), [&] {
      auto* box = window->RecordsBox();
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isVisible());
      seen = true;
      whileOpen(*box);
      box->OKButton->click();
    });
    window->MainPopupMenu->RecordsItem->trigger();
    EXPECT_TRUE(seen);
  }

  static QStringList Row(QTableWidget* table, int row) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
      cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
  }

  QWidget* RecordsMessage() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("recordsMessage") && top->isVisible()) return top;
    return nullptr;
  }
};

TEST_F(Records, AFinishedGameIsAnnouncedAndListedBestFirstWithTheLatestMarked) {
  FinishGame(5000);
  EXPECT_TRUE(window->recordlabel->isVisible());
  EXPECT_EQ(window->recordlabel->text(), "新纪录！");
  EXPECT_EQ(window->labelover->text(), "GAME  OVER");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // nothing to dismiss

  FinishGame(3000);
  EXPECT_FALSE(window->MainPopupMenu->N22->isChecked());
  EXPECT_EQ(window->recordlabel->text(), "最高纪录第2名");
  Press(Qt::Key_F2);
  EXPECT_FALSE(window->recordlabel->isVisible());  // a new game clears it
  window->Game->Score = 7000;
  Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));
  EXPECT_EQ(window->recordlabel->text(), "新纪录！");

  OpenRecords([](TRecordsBox& box) {
    QTableWidget* normal = box.Table(TGameMode::Normal);
    ASSERT_EQ(normal->rowCount(), 3);
    const QStringList best = Row(normal, 0);
    EXPECT_EQ(best.mid(0, 4), QStringList({"1", "7000", "7", "Quib小宝贝"}));
    EXPECT_EQ(best.at(4), TRecordsBox::When(QDateTime::currentDateTimeUtc()).left(10) + best.at(4).mid(10));
    EXPECT_EQ(Row(normal, 1).mid(0, 3), QStringList({"2", "5000", "5"}));
    EXPECT_EQ(Row(normal, 2).mid(0, 3), QStringList({"3", "3000", "3"}));
    EXPECT_EQ(normal->item(0, 1)->foreground().color(), QColor(Qt::yellow));  // the game just finished
    EXPECT_NE(normal->item(1, 1)->foreground().color(), QColor(Qt::yellow));
    EXPECT_EQ(Row(box.Table(TGameMode::Advanced), 0).at(0), "还没有纪录");
    EXPECT_FALSE(box.NotKept()->isVisible());
  });
}

TEST_F(Records, TheRecordsWindowHoldsARunningGame) {
  StartGame();
  Script({25});
  const int row = window->Game->PosY;
  OpenRecords([&](TRecordsBox&) {
    EXPECT_TRUE(window->GameHeld());
    clock.Advance(3000);
    EXPECT_EQ(window->Game->PosY, row);
  });
  EXPECT_FALSE(window->GameHeld());
  EXPECT_FALSE(Paused);
  clock.Advance(600);
  EXPECT_EQ(window->Game->PosY, row + 1);
}

// The time a game lasted counts play only: a pause (or a box over the game) is left out. It is
// the game's own clock that counts, the one its pieces fall by.
TEST_F(Records, TheTimePlayedLeavesPausesOut) {
  StartGame();
  clock.Advance(400);
  Press(Qt::Key_F3);
  clock.Advance(1300);
  Press(Qt::Key_F3);
  clock.Advance(500);
  Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));
  ASSERT_EQ(window->Records().Table(TGameMode::Normal).size(), 1);
  EXPECT_EQ(window->Records().Table(TGameMode::Normal).at(0).seconds, 0);

  StartGame();
  clock.Advance(1100);
  Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));
  ASSERT_EQ(window->Records().Table(TGameMode::Normal).size(), 2);
  EXPECT_EQ(window->Records().Table(TGameMode::Normal).at(1).seconds, 1);
}

TEST(RecordDuration, ReadsInMinutesAndSeconds) {
  EXPECT_EQ(TRecordsBox::Duration(0), "0分00秒");
  EXPECT_EQ(TRecordsBox::Duration(125), "2分05秒");
  EXPECT_EQ(TRecordsBox::Duration(3 * 3600 + 61), "3时1分01秒");
}

// A records file that is not as we write it: the game starts and plays, keeps what is valid,
// sets the rest aside and says so once; what cannot be a file of ours is left alone, and the
// records then last for the run.
TEST_F(Records, AHostileFileNeverStopsTheGame) {
  const QJsonObject good = Entry(2000);
  QJsonArray eleven;
  for (int i = 0; i < 11; ++i) eleven.append(Entry(1000 * i));
  struct Case {
    const char* name;
    std::function<void(const QString& path)> plant;
    bool damaged;   // told, set aside, the valid rest kept
    int kept;       // valid entries read
    bool writable;  // the records can be kept
  };
  const Case cases[] = {
      {"garbage", [](const QString& p) { Write(p, "\x89PNG\r\n not a table"); }, true, 0, true},
      {"cut short",
       [](const QString& p) {
         Write(p, File({Entry(2000), Entry(3000)}).left(60));
       },
       true, 0, true},
      {"a newer version", [](const QString& p) { Write(p, File({Entry(2000)}, 2)); }, true, 0, true},
      {"over 64 KiB", [](const QString& p) { Write(p, File({Entry(2000)}) + QByteArray(70 * 1024, ' ')); }, true, 0,
       true},
      {"wrong types",
       [&](const QString& p) {
         Write(p, File({good, Entry(QStringLiteral("3000")), QJsonObject{{"score", 1}}, 5, QJsonArray{}}));
       },
       true, 1, true},
      {"negative, fractional and absurd numbers",
       [&](const QString& p) {
         Write(p, File({good, Entry(-5), Entry(2.5), Entry(1e15)}));
       },
       true, 1, true},
      {"an infinite number",  // beyond what the JSON reader takes: nothing of the file is read
       [&](const QString& p) {
         Write(p, File({good, Entry(7777)}).replace("7777", "1e999"));
       },
       true, 0, true},
      {"a bad date and an unknown title",
       [&](const QString& p) {
         QJsonObject title = Entry(3000);
         title["title"] = QStringLiteral("<b>冠军</b>");
         Write(p, File({good, Entry(4000, QStringLiteral("yesterday")), title}));
       },
       true, 1, true},
      {"duplicates",
       [&](const QString& p) {
         Write(p, File({good, good, Entry(3000)}));
       },
       true, 2, true},
      {"more than ten", [&](const QString& p) { Write(p, File(eleven)); }, true, 10, true},
      {"deep nesting", [](const QString& p) { Write(p, QByteArray(60000, '[')); }, true, 0, true},
      {"a link to an endless device",
       [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); }, false, 0, false},
      {"a directory", [](const QString& p) { QDir().mkpath(p); }, false, 0, false},
      {"a named pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, false,
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effects.reset();
    window.reset();
    const QString path = TRecords::DefaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QDir(path).removeRecursively();
    QFile::remove(path);
    QFile::remove(path + ".bad");
    c.plant(path);

    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
    effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->Records().Loaded(); }, 5000));
    QTest::qWait(20);
    QWidget* message = RecordsMessage();
    EXPECT_EQ(message != nullptr, c.damaged);
    if (message != nullptr) {
      EXPECT_EQ(qobject_cast<QMessageBox*>(message)->text(), RecordsDamagedMessage("records.json"));
      qobject_cast<QMessageBox*>(message)->button(QMessageBox::Ok)->click();
      EXPECT_TRUE(QFileInfo::exists(path + ".bad"));
    }
    EXPECT_EQ(window->Records().Table(TGameMode::Normal).size(), c.kept);

    FinishGame(c.kept == 10 ? 99000 : 1500);
    EXPECT_TRUE(window->recordlabel->isVisible());
    EXPECT_EQ(window->Records().Kept(), c.writable);
    OpenRecords([&](TRecordsBox& box) { EXPECT_EQ(box.NotKept()->isVisible(), !c.writable); });
    EXPECT_EQ(RecordsMessage(), nullptr);  // told once, at the start
    if (c.writable) {
      TRecords reread(path);
      reread.Load();
      EXPECT_FALSE(reread.FoundDamage());
      EXPECT_EQ(reread.Table(TGameMode::Normal).size(), std::min(c.kept + 1, 10));
    }
  }
  QDir(TRecords::DefaultPath()).removeRecursively();
  QFile::remove(TRecords::DefaultPath());
}

TEST_F(Records, AnUnwritablePlaceKeepsTheRecordsForTheRun) {
  // The data location lies under a regular file: nothing can be made there, not even by root.
  QTemporaryDir dir;
  Write(dir.filePath("file"), "x");
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("file/data")));
  effects.reset();
  window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
  effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->Records().Loaded(); }, 5000));
  FinishGame(4000);
  EXPECT_EQ(window->recordlabel->text(), "新纪录！");
  FinishGame(2000);
  EXPECT_EQ(window->recordlabel->text(), "最高纪录第2名");
  EXPECT_FALSE(window->Records().Kept());
  OpenRecords([](TRecordsBox& box) {
    EXPECT_TRUE(box.NotKept()->isVisible());
    EXPECT_EQ(box.Table(TGameMode::Normal)->rowCount(), 2);
  });
}

TEST(RecordFile, AnUnreadableFileIsSetAside) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  Write(path, File({Entry(2000)}));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
  TRecords records(path);
  records.Load();
  EXPECT_TRUE(records.FoundDamage());
  EXPECT_TRUE(QFileInfo::exists(path + ".bad"));
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(10, "2026-01-01T00:00:00Z")), 1);
  EXPECT_TRUE(records.Kept());
}

// A game killed while it writes leaves the file as it was before or after, never a mix; the
// lock of a dead game is taken over.
TEST(RecordFile, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  int written = 0;
  for (int round = 0; round < 25; ++round) {
    QProcess writer;
    writer.start(QStringLiteral(VEXA_RECORDS_WRITER), {path, QString::number(round * 100), QStringLiteral("100000")});
    ASSERT_TRUE(writer.waitForStarted());
    QTest::qSleep(static_cast<int>(QRandomGenerator::global()->bounded(5, 80)));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    writer.waitForFinished();

    TRecords records(path);
    records.Load();
    EXPECT_FALSE(records.FoundDamage()) << "round " << round;
    EXPECT_FALSE(QFileInfo::exists(path + ".bad"));
    if (!records.Table(TGameMode::Normal).isEmpty()) ++written;
  }
  EXPECT_GT(written, 0);
  // The last writer may have left its lock behind: the next game takes it over, at once where
  // the lock names the dead game, after a few seconds where the kill came before it could.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        TRecords records(path);
        return records.Enter(TGameMode::Normal, Game(999999, "2026-01-01T00:00:00Z")) == 1 && records.Kept();
      },
      15000));
}

TEST(RecordFile, TwoGamesFinishingAtOnceBothKeepTheirs) {
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  QProcess first;
  QProcess second;
  first.start(QStringLiteral(VEXA_RECORDS_WRITER), {path, QStringLiteral("1000"), QStringLiteral("5")});
  second.start(QStringLiteral(VEXA_RECORDS_WRITER), {path, QStringLiteral("2000"), QStringLiteral("5")});
  ASSERT_TRUE(first.waitForFinished(30000));
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(second.exitCode(), 0);
  TRecords records(path);
  records.Load();
  EXPECT_EQ(Scores(records.Table(TGameMode::Normal)),
            QList<int>({2004, 2003, 2002, 2001, 2000, 1004, 1003, 1002, 1001, 1000}));
}

}  // namespace
