// The best games: the table's order and cap, the announcement at game over, the records window,
// and a records file that is damaged, hostile, unwritable, shared by two games or cut by a kill.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QDir>
#include <QElapsedTimer>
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
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "AppFixture.h"
#include "PlantedFiles.h"
#include "PlayerData.h"
#include "RecordsBox.h"
#include "Texts.h"

namespace {

TGameRecord Game(int score, const char* finished, qint64 seconds = 60) {
  TGameRecord record;
  record.score = score;
  record.level = std::min(score / 10000, 5);
  record.finished = QDateTime::fromString(QString::fromLatin1(finished), Qt::ISODate).toUTC();
  record.seconds = seconds;
  return record;
}

QList<int> Scores(const QList<TGameRecord>& table) {
  QList<int> scores;
  for (const TGameRecord& record : table) scores << record.score;
  return scores;
}

// An entry as the game writes it today: an id and the level.
QJsonObject Entry(const QJsonValue& score, const QString& finished = QStringLiteral("2026-01-02T03:04:05Z")) {
  const QString id = QStringLiteral("%1").arg(TRecords::NewId(), 16, 16, QLatin1Char('0'));
  return {{"id", id}, {"level", 0}, {"score", score}, {"finished", finished}, {"seconds", 42}};
}

// An entry as the game before ids wrote it: the title's text and the stars, no id, no level.
QJsonObject TitledEntry(int score, const QString& title) {
  return {{"score", score},
          {"stars", score / 1000},
          {"title", title},
          {"finished", QStringLiteral("2025-06-07T08:09:10Z")},
          {"seconds", 42}};
}

QByteArray File(const QJsonArray& normal, int version = 1, int writeVersion = 2) {
  return QJsonDocument(
             QJsonObject{
                 {"version", version}, {"writeVersion", writeVersion}, {"normal", normal}, {"advanced", QJsonArray{}}})
      .toJson();
}

// What a regular file holds (a pipe or a device in its place holds nothing here).
QByteArray Bytes(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
  EXPECT_FALSE(again.TakeDamage().has_value());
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
  // Two games of equal score finished within a second of each other: their order in the table is
  // their ids', which are random.
  const auto& table = window->Records().Table(TGameMode::Normal);
  ASSERT_EQ(table.size(), 2);
  EXPECT_EQ(std::min(table.at(0).seconds, table.at(1).seconds), 0);
  EXPECT_EQ(std::max(table.at(0).seconds, table.at(1).seconds), 1);
}

TEST(RecordDuration, ReadsInMinutesAndSeconds) {
  EXPECT_EQ(TRecordsBox::Duration(0), "0分00秒");
  EXPECT_EQ(TRecordsBox::Duration(125), "2分05秒");
  EXPECT_EQ(TRecordsBox::Duration(3 * 3600 + 61), "3时1分01秒");
}

// A records file that is not as we write it: the game starts and plays, keeps what is valid,
// sets the rest aside under a name of its own and says so once; what cannot be a file of ours,
// and a newer game's file, is left alone, and the records then last for the run.
TEST_F(Records, AHostileFileNeverStopsTheGame) {
  const QJsonObject good = Entry(2000);
  QJsonArray eleven;
  for (int i = 0; i < 11; ++i) eleven.append(Entry(1000 * i));
  // The file as this game writes it, with the entries of 2000 and 3000 points.
  const QByteArray ours = [] {
    QTemporaryDir dir;
    TRecords records(dir.filePath("records.json"));
    records.Enter(TGameMode::Normal, Game(3000, "2026-01-01T00:00:00Z"));
    records.Enter(TGameMode::Normal, Game(2000, "2026-01-02T00:00:00Z"));
    return Bytes(dir.filePath("records.json"));
  }();
  const QString bad = QStringLiteral("records.json.bad");
  using NotKept = TRecords::TNotKept;
  struct Case {
    const char* name;
    std::function<void(const QString& path)> plant;
    QString setAsideAs;  // told, and set aside as this; "-": told, and left where it stood
    int kept;            // valid entries read
    NotKept notKept;     // why the records last only for the run
  };
  std::vector<Case> cases = {
      {"garbage", [](const QString& p) { Write(p, "\x89PNG\r\n not a table"); }, bad, 0, NotKept::No},
      {"cut short after an entry", [&](const QString& p) { Write(p, ours.left(ours.indexOf("\"score\":2000"))); }, bad,
       1, NotKept::No},
      {"a newer version", [](const QString& p) { Write(p, File({Entry(2000)}, 2)); }, {}, 1, NotKept::Newer},
      {"a newer writer of the same version",
       [](const QString& p) { Write(p, File({Entry(2000)}, 1, 3)); },
       {},
       1,
       NotKept::Newer},
      {"a newer version, cut short",
       [](const QString& p) { Write(p, "{\n    \"version\": 7,\n    \"normal\": [{\"score\": 12"); },
       {},
       0,
       NotKept::Newer},
      {"the version before ids, read as it is",
       [](const QString& p) {
         Write(p, QJsonDocument(QJsonObject{{"version", 1},
                                            {"normal", QJsonArray{TitledEntry(25000, "Quib收藏家"),
                                                                  TitledEntry(1000, "Quib小宝贝")}}})
                      .toJson());
       },
       {},
       2,
       NotKept::No},
      {"over 64 KiB, valid entries in its head", [&](const QString& p) { Write(p, ours + QByteArray(70 * 1024, ' ')); },
       bad, 2, NotKept::No},
      {"wrong types",
       [&](const QString& p) {
         Write(p, File({good, Entry(QStringLiteral("3000")), QJsonObject{{"score", 1}}, 5, QJsonArray{}}));
       },
       bad, 1, NotKept::No},
      {"negative, fractional and absurd numbers",
       [&](const QString& p) {
         QJsonObject level = Entry(3000);
         level["level"] = 6;
         Write(p, File({good, Entry(-5), Entry(2.5), Entry(1e15), level}));
       },
       bad, 1, NotKept::No},
      {"an infinite number, beyond the JSON reader: the rest is still read",
       [&](const QString& p) {
         Write(p, File({good, Entry(7777)}).replace("7777", "1e999"));
       },
       bad, 1, NotKept::No},
      {"a bad date, a bad id and an unknown title",
       [&](const QString& p) {
         QJsonObject title = TitledEntry(3000, QStringLiteral("<b>冠军</b>"));
         QJsonObject id = Entry(5000);
         id["id"] = QStringLiteral("12");
         Write(p, File({good, Entry(4000, QStringLiteral("yesterday")), title, id}));
       },
       bad, 1, NotKept::No},
      {"the same game twice",
       [&](const QString& p) {
         Write(p, File({good, good, Entry(3000)}));
       },
       bad, 2, NotKept::No},
      {"more than ten", [&](const QString& p) { Write(p, File(eleven)); }, bad, 10, NotKept::No},
      {"deep nesting", [](const QString& p) { Write(p, QByteArray(60000, '[')); }, bad, 0, NotKept::No},
      {"a second damaged file: the first copy stays",
       [](const QString& p) {
         Write(p + ".bad", "the first");
         Write(p, "the second");
       },
       QStringLiteral("records.json.bad.2"), 0, NotKept::No},
      {"no name left to set it aside: left as it is, nothing written over it",
       [](const QString& p) {
         Write(p + ".bad", "1");
         for (int copy = 2; copy <= TRecords::kMaxSetAside; ++copy) Write(p + ".bad." + QString::number(copy), "n");
         Write(p, File({Entry(2000), 5}));
       },
       QStringLiteral("-"), 1, NotKept::DamagedLeft},
      {"a directory", [](const QString& p) { QDir().mkpath(p); }, {}, 0, NotKept::Unwritable},
  };
#ifndef _WIN32
  cases.push_back({"a link to an endless device",
                   [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); },
                   {},
                   0,
                   NotKept::Unwritable});
  cases.push_back({"a named pipe",
                   [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                   {},
                   0,
                   NotKept::Unwritable});
#endif
  if (CanMakeSymlinks()) {
    cases.push_back({"a link to a file of ours, not followed",
                     [&](const QString& p) {
                       Write(p + ".elsewhere", ours);
                       ASSERT_TRUE(MakeSymlink(p + ".elsewhere", p));
                     },
                     {},
                     0,
                     NotKept::Unwritable});
  }
  const QString path = TRecords::DefaultPath();
  const QDir folder = QFileInfo(path).absoluteDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effects.reset();
    window.reset();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder.path());
    c.plant(path);
    const QByteArray planted = Bytes(path);
    const QStringList before = folder.entryList(QDir::Files | QDir::System | QDir::Hidden);

    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
    effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->Records().Loaded(); }, 5000));
    QTest::qWait(20);
    auto* message = qobject_cast<QMessageBox*>(RecordsMessage());
    EXPECT_EQ(message != nullptr, !c.setAsideAs.isEmpty());
    if (message != nullptr) {
      EXPECT_EQ(message->text(),
                RecordsDamagedMessage("records.json", c.setAsideAs == QLatin1String("-") ? QString() : c.setAsideAs));
      message->button(QMessageBox::Ok)->click();
    }
    // Every copy set aside before is still there, and the new one holds what was planted.
    for (const QString& name : before) {
      EXPECT_TRUE(name == QLatin1String("records.json") || folder.exists(name)) << name.toStdString();
    }
    if (c.setAsideAs.startsWith(QLatin1String("records"))) {
      EXPECT_EQ(Bytes(folder.filePath(c.setAsideAs)), planted);
    }
    EXPECT_EQ(window->Records().Table(TGameMode::Normal).size(), c.kept);

    FinishGame(c.kept == 10 ? 99000 : 1500);
    EXPECT_TRUE(window->recordlabel->isVisible());
    EXPECT_EQ(window->Records().NotKept(), c.notKept);
    OpenRecords([&](TRecordsBox& box) {
      EXPECT_EQ(box.NotKept()->isVisible(), c.notKept != NotKept::No);
      EXPECT_EQ(box.NotKept()->text(), RecordsNotKeptText(c.notKept));
    });
    EXPECT_EQ(RecordsMessage(), nullptr);  // told once, at the start
    if (c.notKept == NotKept::No) {
      TRecords reread(path);
      reread.Load();
      EXPECT_FALSE(reread.TakeDamage().has_value());
      EXPECT_EQ(reread.Table(TGameMode::Normal).size(), std::min(c.kept + 1, 10));
    } else if (c.notKept != NotKept::Unwritable) {
      EXPECT_EQ(Bytes(path), planted);  // a newer game's file, or a damaged one not set aside: untouched
    }
  }
  QDir(folder).removeRecursively();
  if (!CanMakeSymlinks()) GTEST_SKIP() << kNoLinksHere;
}

TEST_F(Records, AnUnwritablePlaceKeepsTheRecordsForTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' data location is the profile's, not one the environment moves";
#endif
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
#ifdef _WIN32
  GTEST_SKIP() << "no mode bits to take reading away with on Windows";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  Write(path, File({Entry(2000)}));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
  TRecords records(path);
  records.Load();
  const std::optional<TRecords::TDamage> damage = records.TakeDamage();
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->setAsideAs, "records.json.bad");
  EXPECT_TRUE(QFileInfo::exists(path + ".bad"));
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(10, "2026-01-01T00:00:00Z")), 1);
  EXPECT_TRUE(records.Kept());
#endif
}

// A file the player deleted or replaced while a game ran stays deleted or replaced: the game
// over writes only the games made since, into what is there now.
TEST_F(Records, AResetDuringAGameSticks) {
  struct Case {
    const char* name;
    std::function<void(const QString& path)> reset;
    QList<int> after;  // the scores in the file after the game over
  };
  const Case cases[] = {
      {"deleted", [](const QString& p) { QFile::remove(p); }, {1500}},
      {"replaced by another file",
       [](const QString& p) {
         Write(p + ".new", File({Entry(800)}));
         QFile::remove(p);
         QFile::rename(p + ".new", p);
       },
       {1500, 800}},
  };
  const QString path = TRecords::DefaultPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effects.reset();
    window.reset();
    QFile::remove(path);
    TRecords earlier(path);
    earlier.Enter(TGameMode::Normal, Game(9000, "2026-01-01T00:00:00Z"));
    earlier.Enter(TGameMode::Normal, Game(7000, "2026-01-02T00:00:00Z"));
    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
    effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->Records().Loaded(); }, 5000));
    ASSERT_EQ(window->Records().Table(TGameMode::Normal).size(), 2);

    Activate();
    StartGame();
    c.reset(path);
    window->Game->Score = 1500;
    Script({25}, std::vector<std::string>(20, "OOOOOOOOOOO."));
    EXPECT_EQ(window->recordlabel->text(), "新纪录！");
    TRecords reread(path);
    reread.Load();
    EXPECT_EQ(Scores(reread.Table(TGameMode::Normal)), c.after);
    EXPECT_EQ(Scores(window->Records().Table(TGameMode::Normal)), c.after);
  }
  QFile::remove(path);
}

// Damage that comes while the game runs is found at the next game over, set aside beside the
// copies of before, and told then, once.
TEST_F(Records, DamageFoundAtAGameOverIsToldOnce) {
  const QString path = TRecords::DefaultPath();
  Write(path + ".bad", "an earlier copy");
  FinishGame(3000);
  EXPECT_EQ(RecordsMessage(), nullptr);
  Write(path, File({Entry(2000)}).replace("2000", "two thousand"));
  FinishGame(1000);
  auto* message = qobject_cast<QMessageBox*>(RecordsMessage());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), RecordsDamagedMessage("records.json", "records.json.bad.2"));
  message->button(QMessageBox::Ok)->click();
  EXPECT_EQ(Bytes(path + ".bad"), "an earlier copy");
  // The games of this run that were already in the damaged file are gone with it: the file
  // holds what could be read of it, and the game just finished.
  EXPECT_EQ(Scores(window->Records().Table(TGameMode::Normal)), QList<int>({1000}));
  FinishGame(500);
  EXPECT_EQ(RecordsMessage(), nullptr);
  EXPECT_EQ(Scores(window->Records().Table(TGameMode::Normal)), QList<int>({1000, 500}));
  QFile::remove(path);
  QFile::remove(path + ".bad");
  QFile::remove(path + ".bad.2");
}

// Two games alike in everything a record shows are still two games, in one run or in two.
TEST(RecordFile, EqualGamesStayTwo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  const TGameRecord game = Game(4000, "2026-01-01T00:00:00Z");
  TRecords first(path);
  TRecords second(path);
  // Alike in all, they stand in the order of their ids: each game enters somewhere in the table.
  EXPECT_EQ(first.Enter(TGameMode::Normal, game), 1);
  EXPECT_GE(second.Enter(TGameMode::Normal, game), 1);
  EXPECT_GE(first.Enter(TGameMode::Normal, game), 1);
  TRecords reread(path);
  reread.Load();
  EXPECT_EQ(Scores(reread.Table(TGameMode::Normal)), QList<int>({4000, 4000, 4000}));
  EXPECT_FALSE(reread.TakeDamage().has_value());
  EXPECT_EQ(reread.Table(TGameMode::Normal), first.Table(TGameMode::Normal));
}

// The file of the game before ids and levels is read, its titles giving the levels, and written
// anew only when a game over writes anyway, in a form that game still reads: its version, and
// the stars and titles it checks.
TEST(RecordFile, TheFileOfTheGameBeforeIsReadAndStaysReadableToIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  const QByteArray before = QJsonDocument(QJsonObject{{"version", 1},
                                                      {"normal", QJsonArray{TitledEntry(25000, "Quib收藏家")}},
                                                      {"advanced", QJsonArray{TitledEntry(61000, "不灭的恒星")}}})
                                .toJson();
  Write(path, before);
  TRecords records(path);
  records.Load();
  EXPECT_EQ(Bytes(path), before);  // read, not written
  ASSERT_EQ(records.Table(TGameMode::Normal).size(), 1);
  EXPECT_EQ(records.Table(TGameMode::Normal).at(0).level, 2);
  EXPECT_EQ(records.Table(TGameMode::Advanced).at(0).level, 5);
  EXPECT_EQ(records.Enter(TGameMode::Normal, Game(12000, "2026-01-01T00:00:00Z")), 2);

  const QJsonObject root = QJsonDocument::fromJson(Bytes(path)).object();
  EXPECT_EQ(root.value("version").toInt(), 1);
  const QJsonArray normal = root.value("normal").toArray();
  ASSERT_EQ(normal.size(), 2);
  const QStringList titles = {"Quib小宝贝", "Quib零售商", "Quib收藏家", "Quib鉴赏师", "Quib木偶师", "不灭的恒星"};
  for (const auto& value : normal) {
    const QJsonObject entry = value.toObject();
    EXPECT_EQ(entry.value("stars").toInt(), entry.value("score").toInt() / 1000);
    EXPECT_EQ(entry.value("title").toString(), titles.at(entry.value("level").toInt()));
    EXPECT_EQ(entry.value("id").toString().size(), 16);
  }
  TRecords again(path);
  again.Load();
  EXPECT_EQ(again.Table(TGameMode::Normal), records.Table(TGameMode::Normal));  // the ids it was given stay
}

// A game killed while it writes leaves the file as it was before or after, never a mix; the
// lock of a dead game is taken over. Each writer holds just before it writes the file until it
// is told to go; the kills come from at once to twice the time an unkilled write took from
// there, on this machine, now.
TEST(RecordFile, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("records.json");
  // Starts a writer of one record and waits until it is about to write the file.
  auto ready = [&](QProcess& writer, int score) {
    writer.start(QStringLiteral(VEXA_RECORDS_WRITER),
                 {path, QString::number(score), QStringLiteral("1"), QStringLiteral("--on-cue")});
    EXPECT_TRUE(writer.waitForStarted(60000));
    while (!writer.canReadLine() && writer.state() == QProcess::Running) writer.waitForReadyRead(60000);
    EXPECT_EQ(writer.readLine().trimmed(), "ready");  // "\r\n" on Windows
  };
  // The time a write takes, from "go" to its "done": the middle one of five, since a busy moment
  // stretches one of them now and then.
  int score = 0;
  auto timeWrites = [&] {
    std::vector<qint64> spans;
    for (int timing = 0; timing < 5; ++timing) {
      QProcess writer;
      ready(writer, ++score);
      QElapsedTimer elapsed;
      elapsed.start();
      writer.write("go\n");
      while (!writer.canReadLine() && writer.state() == QProcess::Running) writer.waitForReadyRead(60000);
      spans.push_back(elapsed.nsecsElapsed());
      EXPECT_EQ(writer.readLine().trimmed(), "done");
      writer.closeWriteChannel();
      EXPECT_TRUE(writer.waitForFinished(60000));
    }
    std::sort(spans.begin(), spans.end());
    return spans[spans.size() / 2];
  };

  // Kills from at once to twice the time a write took: some before the file is replaced, some
  // after. Where the machine got slower meanwhile and no kill came after, it is timed again and
  // the spread doubled, a few times at most.
  constexpr int kRounds = 30;
  int before = 0;
  int after = 0;
  for (int pass = 0; pass < 4 && (before == 0 || after == 0); ++pass) {
    const qint64 spreadNs = timeWrites() * (2 << pass);
    for (int round = 0; round < kRounds; ++round) {
      QProcess writer;
      ready(writer, ++score);
      ASSERT_GT(writer.processId(), 0);
      const qint64 delayNs = spreadNs * round / (kRounds - 1);
      writer.write("go\n");
      writer.waitForBytesWritten(60000);
      // Asleep, not spinning: on a busy machine a spinning test would keep the writer from its core.
      if (delayNs > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(delayNs));
      writer.kill();  // SIGKILL; TerminateProcess on Windows
      ASSERT_TRUE(writer.waitForFinished(60000));

      TRecords records(path);
      records.Load();
      EXPECT_FALSE(records.TakeDamage().has_value()) << "pass " << pass << ", round " << round;
      EXPECT_FALSE(QFileInfo::exists(path + ".bad"));
      if (Scores(records.Table(TGameMode::Normal)).contains(score))
        ++after;
      else
        ++before;
    }
    std::cout << "pass " << pass << ": kills spread over " << spreadNs / 1000 << " us; killed before the write "
              << before << ", after " << after << '\n';
  }
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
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
  // Bounds for what must happen, never a margin: each writer waits for the other's lock.
  ASSERT_TRUE(first.waitForFinished(120000));
  ASSERT_TRUE(second.waitForFinished(120000));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(second.exitCode(), 0);
  TRecords records(path);
  records.Load();
  EXPECT_EQ(Scores(records.Table(TGameMode::Normal)),
            QList<int>({2004, 2003, 2002, 2001, 2000, 1004, 1003, 1002, 1001, 1000}));
}

}  // namespace
