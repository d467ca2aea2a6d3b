// The player's folders wherever they are: a folder with a Chinese name for the player's files and
// the game's data, on every platform, and what only Windows has there (devices and pipes by
// name, links the game's own files must not follow, the shell's opener). Player data only, with
// no window: built and run as a Windows program too.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "DesktopOpener.h"
#include "PlantedFiles.h"
#include "PlayerData.h"

namespace {

using player_files::TCheck;
using player_files::TLinks;

// A scratch folder whose own name is Chinese, as the player's folder may be.
class ChineseFolder {
 public:
  ChineseFolder() : path_(base_.filePath(QStringLiteral("维克萨 玩家"))) { ok_ = QDir().mkpath(path_); }
  bool ok() const { return base_.isValid() && ok_; }
  QString file(const QString& name) const { return path_ + u'/' + name; }
  const QString& path() const { return path_; }

 private:
  QTemporaryDir base_;
  QString path_;
  bool ok_ = false;
};

void Plant(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

TEST(PlayerPlaces, TheSafeOpenReadsThroughAChineseFolder) {
  ChineseFolder folder;
  ASSERT_TRUE(folder.ok());
  const QByteArray page = "<p>帮助说明</p>";
  Plant(folder.file(QStringLiteral("help.htm")), page);
  Plant(folder.file(QStringLiteral("大文件.mp3")), QByteArray(2048, 'x'));
  ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("actor.gif"))));
  const struct {
    const char* name;
    QString path;
    TCheck check;
  } cases[] = {
      {"a plain file", folder.file(QStringLiteral("help.htm")), TCheck::Regular},
      {"a file over its bound", folder.file(QStringLiteral("大文件.mp3")), TCheck::TooLarge},
      {"a folder in the file's place", folder.file(QStringLiteral("actor.gif")), TCheck::NotRegular},
      {"nothing there", folder.file(QStringLiteral("bg.mp3")), TCheck::Missing},
      {"no such folder", folder.file(QStringLiteral("没有/bg.mp3")), TCheck::Missing},
  };
  for (const auto& c : cases) {
    const player_files::TRead read = player_files::Read(c.path, 1024);
    EXPECT_EQ(read.check, c.check) << c.name;
    if (c.check == TCheck::Regular) {
      EXPECT_EQ(read.bytes, page) << c.name;
    }
  }
  // A file over its bound is open all the same, for a bounded head of it.
  const player_files::TOpened large = player_files::Open(folder.file(QStringLiteral("大文件.mp3")), 1024);
  ASSERT_EQ(large.check, TCheck::TooLarge);
  EXPECT_EQ(large.size, 2048);
  ASSERT_NE(large.file, nullptr);
  EXPECT_EQ(large.file->read(10), QByteArray(10, 'x'));
}

// The game's own files are written back: a link there is never followed; the player's own files
// may be links to where the player keeps them.
TEST(PlayerPlaces, LinksAreFollowedForThePlayersFilesOnly) {
  ChineseFolder folder;
  ASSERT_TRUE(folder.ok());
  Plant(folder.file(QStringLiteral("别处.json")), "{}");
  if (!CanMakeSymlinks()) GTEST_SKIP() << kNoLinksHere;
  ASSERT_TRUE(MakeSymlink(folder.file(QStringLiteral("别处.json")), folder.file(QStringLiteral("records.json"))));
  EXPECT_EQ(player_files::Read(folder.file(QStringLiteral("records.json")), 1024, TLinks::Refuse).check,
            TCheck::NotRegular);
  const player_files::TRead followed = player_files::Read(folder.file(QStringLiteral("records.json")), 1024);
  EXPECT_EQ(followed.check, TCheck::Regular);
  EXPECT_EQ(followed.bytes, "{}");
  // A link whose target is gone is no file, followed or not.
  ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("别处.json"))));
  EXPECT_EQ(player_files::Read(folder.file(QStringLiteral("records.json")), 1024).check, TCheck::NotRegular);
  EXPECT_EQ(player_files::Read(folder.file(QStringLiteral("records.json")), 1024, TLinks::Refuse).check,
            TCheck::NotRegular);
}

// A file swapped for a link between the look by name and the open is seen in what was opened.
TEST(PlayerPlaces, ALinkSwappedInIsSeenInWhatWasOpened) {
  ChineseFolder folder;
  ASSERT_TRUE(folder.ok());
  const QString records = folder.file(QStringLiteral("records.json"));
  const QString elsewhere = folder.file(QStringLiteral("别处.json"));
  if (!CanMakeSymlinks()) GTEST_SKIP() << kNoLinksHere;
  Plant(records, "{}");
  Plant(elsewhere, "{\"other\":1}");
  bool linked = false;
  player_files::SetSwapHook([&](const QString& path) {
    QFile::remove(path);
    linked = MakeSymlink(elsewhere, path);
  });
  const TCheck check = player_files::Read(records, 1024, TLinks::Refuse).check;
  player_files::SetSwapHook({});
  ASSERT_TRUE(linked);
  EXPECT_EQ(check, TCheck::NotRegular);
}

#ifdef _WIN32
// Devices and pipes have names of their own on Windows; none is a file of ours, and none is
// waited on (a pipe's server would otherwise hold the open until it answered).
TEST(PlayerPlaces, DevicesAndPipesAreNeverFiles) {
  const QString pipe = QStringLiteral("\\\\.\\pipe\\vexa-player-places-%1").arg(QCoreApplication::applicationPid());
  HANDLE server = CreateNamedPipeW(pipe.toStdWString().c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const QString& path : {QStringLiteral("NUL"), QStringLiteral("\\\\.\\NUL"), QStringLiteral("CONIN$"), pipe}) {
    const player_files::TRead read = player_files::Read(path, 1024);
    EXPECT_NE(read.check, TCheck::Regular) << path.toStdString();
    EXPECT_TRUE(read.bytes.isEmpty()) << path.toStdString();
  }
  CloseHandle(server);
}

// The data lands in the platform's own place for a program's data: on Windows the roaming
// application data of the player's profile, whatever its name is spelt in.
TEST(PlayerPlaces, TheDataFolderIsWindowsOwn) {
  const QString data = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
  ASSERT_FALSE(data.isEmpty());
  EXPECT_TRUE(TRecords::DefaultPath().startsWith(data, Qt::CaseInsensitive)) << TRecords::DefaultPath().toStdString();
  EXPECT_TRUE(TRecords::DefaultPath().endsWith(QStringLiteral("/records.json")));
  EXPECT_TRUE(TChoices::DefaultPath().endsWith(QStringLiteral("/vexa.ini")));
}
#endif

// The records and the choices in a data folder with a Chinese name: written whole, under the
// lock, and read back by the next run.
TEST(PlayerPlaces, RecordsAndChoicesLiveInAChineseFolder) {
  ChineseFolder folder;
  ASSERT_TRUE(folder.ok());
  const QString records = folder.file(QStringLiteral("数据/records.json"));
  TGameRecord game;
  game.score = 4321;
  game.level = 2;
  game.finished = QDateTime::currentDateTimeUtc();
  game.seconds = 95;
  {
    TRecords first(records);
    first.Load();
    EXPECT_EQ(first.Enter(TGameMode::Normal, game), 1);
    EXPECT_TRUE(first.Kept());
  }
  TRecords again(records);
  again.Load();
  ASSERT_EQ(again.Table(TGameMode::Normal).size(), 1);
  EXPECT_EQ(again.Table(TGameMode::Normal).front().score, 4321);
  EXPECT_EQ(again.Table(TGameMode::Normal).front().seconds, 95);
  EXPECT_FALSE(QFile::exists(records + QStringLiteral(".lock")));

  const QString ini = folder.file(QStringLiteral("设置/vexa.ini"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
  {
    TChoices choices(ini);
    choices.SetMusic(false);
    choices.SetClockwise(false);
    choices.Flush();
  }
  const TChoiceValues values = TChoices(ini).Load();
  EXPECT_FALSE(values.music);
  EXPECT_FALSE(values.clockwise);
  EXPECT_TRUE(values.effects);
}

#ifdef _WIN32
// The shell's opener takes web addresses and local files only; what it cannot open is told, from
// the event loop. (Elsewhere the desktop's opener is a program of its own, tested with stand-ins.)
TEST(PlayerPlaces, TheOpenerRefusesWhatItCannotOpen) {
  ChineseFolder folder;
  ASSERT_TRUE(folder.ok());
  for (const QUrl& url : {QUrl::fromLocalFile(folder.file(QStringLiteral("没有的帮助.htm"))),
                          QUrl(QStringLiteral("ftp://127.0.0.1/help.htm")), QUrl(QStringLiteral("javascript:alert(1)")),
                          QUrl(QStringLiteral("http:///no-host"))}) {
    TDesktopOpener opener;
    QSignalSpy failed(&opener, &TDesktopOpener::failed);
    opener.Open(url);
    EXPECT_TRUE(failed.wait(15000)) << url.toString().toStdString();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.front().front().toUrl(), url);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
