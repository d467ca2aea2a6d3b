// The menu's choices kept from one run to the next, read back one value at a time, and a file
// that is not ours in their place.
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "PlantedFiles.h"
#include "PlayerData.h"

namespace {

// Checks that choices made in the menu reach the file at TChoices::DefaultPath() and come back in
// a new window. The window tests choose something or plant a file, call Restart, and then read the
// menu's check marks and the game's DropInterval. The file has to be in place before Restart,
// because the new window is what reads it. The last test needs no window: it drives TChoices on a
// temporary file and compares the bytes.
class Choices : public TAppTest {
 protected:
  // Quits and starts again: the window goes, with its menu and what it keeps, and a new one comes.
  void Restart() {
    // The spy goes before the window it watches. The old window is destroyed before the new one is
    // built; assigning over it directly would have both alive at once, with the new one reading
    // the file before the old one was done with it.
    effects.reset();
    window.reset();
    window = std::make_unique<TMainFram>(TMainFram::Options{&clock, false});
    effects = std::make_unique<QSignalSpy>(window.get(), &TMainFram::effectPlayed);
    window->show();
    Activate();
  }
  TMainMenu& Menu() { return *window->MainPopupMenu; }

  // Makes the folder first, since opening a QFile does not create one. The file closes when it
  // goes out of scope, so the text is on disk when this returns.
  static void WriteFile(const QString& text) {
    const QString path = TChoices::DefaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
  }

  // Every choice as a first start has it.
  void ExpectDefaults() {
    EXPECT_TRUE(Menu().N3->isChecked());
    EXPECT_TRUE(Menu().N9->isChecked());
    EXPECT_TRUE(Menu().N10->isChecked());
    EXPECT_FALSE(Menu().N22->isChecked());
    EXPECT_TRUE(Menu().N14->isChecked());
    EXPECT_TRUE(Menu().N20->isChecked());
    // The interval belongs to the game, so this shows that the speed choice got past the menu.
    EXPECT_EQ(window->Game->DropInterval, 500);
  }
};

TEST_F(Choices, EachChoiceSurvivesARestart) {
  // Both functions reach the window through the fixture when they run, because Restart puts a
  // different window there between choose and check.
  struct Case {
    const char* name;
    std::function<void()> choose;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"music off by F6", [this] { Press(Qt::Key_F6); }, [this] { EXPECT_FALSE(Menu().N9->isChecked()); }},
      {"effects off by F5", [this] { Press(Qt::Key_F5); }, [this] { EXPECT_FALSE(Menu().N10->isChecked()); }},
      {"clearing effect off by F4", [this] { Press(Qt::Key_F4); }, [this] { EXPECT_FALSE(Menu().N3->isChecked()); }},
      {"advanced pieces", [this] { Menu().N22->trigger(); }, [this] { EXPECT_TRUE(Menu().N22->isChecked()); }},
      {"counter-clockwise", [this] { Menu().N19->trigger(); },
       [this] {
         EXPECT_TRUE(Menu().N19->isChecked());
         EXPECT_FALSE(Menu().N20->isChecked());
       }},
      {"speed level 3, applied to the game", [this] { Menu().N31->trigger(); },
       [this] {
         EXPECT_TRUE(Menu().N31->isChecked());
         // Level 3 is 300 ms. It is checked before and after StartGame, so neither the restart nor
         // a new game may put it back to 500.
         EXPECT_EQ(window->Game->DropInterval, 300);
         StartGame();
         EXPECT_EQ(window->Game->DropInterval, 300);
       }},
      {"speed level 5 then back to normal",
       [this] {
         // Going back to a default has to be kept as well: if only the first choice were stored,
         // the next run would come up at level 5.
         Menu().N51->trigger();
         Menu().N14->trigger();
       },
       [this] { ExpectDefaults(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the choice of the case before would be read again, and ExpectDefaults would
    // fail.
    QFile::remove(TChoices::DefaultPath());
    Restart();
    ExpectDefaults();
    c.choose();
    Restart();
    c.check();
    Restart();  // and once more: reading them does not change them
    c.check();
  }
}

TEST_F(Choices, AValueThatIsNotOursFallsBackAloneToItsDefault) {
  // The good values around the bad ones must still count: music=false, advanced=true and the
  // rotation are taken, while effects=maybe leaves effects on and speed=9 leaves the normal speed.
  WriteFile(
      QStringLiteral("[choices]\n"
                     "music=false\n"
                     "effects=maybe\n"
                     "clearEffect=1\n"
                     "advanced=true\n"
                     "speed=9\n"
                     "rotation=counterclockwise\n"
                     "unknown=whatever\n"));
  Restart();
  EXPECT_FALSE(Menu().N9->isChecked());
  EXPECT_TRUE(Menu().N10->isChecked());
  EXPECT_TRUE(Menu().N3->isChecked());
  EXPECT_TRUE(Menu().N22->isChecked());
  EXPECT_TRUE(Menu().N14->isChecked());
  EXPECT_TRUE(Menu().N19->isChecked());

  // speed=2 is taken and gives 400 ms. The control characters and the @Variant text, which is how
  // QSettings writes a serialised value, leave rotation and music at their defaults.
  WriteFile(QStringLiteral("[choices]\nspeed=2\nrotation=\x01\x02\nmusic=@Variant(\\0\\0\\0\\x7f)\n"));
  Restart();
  EXPECT_TRUE(Menu().N21->isChecked());
  EXPECT_EQ(window->Game->DropInterval, 400);
  EXPECT_TRUE(Menu().N20->isChecked());
  EXPECT_TRUE(Menu().N9->isChecked());
}

// Whatever stands in the file's place, the game starts with the first start's choices, and
// choosing goes on working for the run.
TEST_F(Choices, AFileThatIsNotOursNeitherHoldsNorStopsTheGame) {
  const QString path = TChoices::DefaultPath();
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  // The large file begins with a valid music=false, followed by 71680 '#' characters. If it were
  // read after all, ExpectDefaults would find N9 unchecked.
  std::vector<Case> cases = {
      {"directory", [&] { QDir().mkpath(path); }},
      {"too large",
       [&] { WriteFile(QStringLiteral("[choices]\nmusic=false\n") + QString(70 * 1024, QLatin1Char('#'))); }},
  };
#ifndef _WIN32
  // Opening a pipe for reading normally blocks until someone writes to it, and /dev/zero never
  // reaches an end, so a plain read of either would hang the start.
  cases.push_back({"named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }});
  cases.push_back({"link to an endless device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }});
#endif
  if (CanMakeSymlinks()) {
    cases.push_back({"link to a file of choices, not followed: the write would land where it points", [&] {
                       WriteFile(QStringLiteral("[choices]\nmusic=false\n"));
                       QFile::rename(path, path + ".elsewhere");
                       ASSERT_TRUE(MakeSymlink(path + ".elsewhere", path));
                     }});
    cases.push_back({"dangling link", [&] { ASSERT_TRUE(MakeSymlink(path + ".nowhere", path)); }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window goes before anything is planted, so that it cannot write to the path afterwards.
    // Restart then finds both pointers already empty.
    effects.reset();
    window.reset();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The first call clears a directory and the second a file, a pipe or a link, whichever the
    // case before left.
    QDir(path).removeRecursively();
    QFile::remove(path);
    c.plant();
    // For a link, isFile and the size are those of its target, while isSymLink tells whether the
    // link itself still stands.
    auto standing = [&] {
      const QFileInfo info(path);
      return std::make_tuple(info.isSymLink(), info.isFile(), info.isDir(), info.isFile() ? info.size() : 0);
    };
    const auto planted = standing();
    Restart();
    ExpectDefaults();
    Press(Qt::Key_F6);
    EXPECT_FALSE(Menu().N9->isChecked());
    // Brings on any write still waiting, so that the comparison below cannot pass just because it
    // came too early.
    Menu().Choices().Flush();
    EXPECT_EQ(standing(), planted);  // nothing written in its place
    StartGame();
  }
  QDir(path).removeRecursively();
  QFile::remove(path);
  QFile::remove(path + ".elsewhere");
  // Skipped only at the end, so the cases that need no links have run by then.
  if (!CanMakeSymlinks()) GTEST_SKIP() << kNoLinksHere;
}

// Only the choices changed in this run are written, into the file as it stands then: what the
// player or another game changed meanwhile, and lines this game does not know, stay.
TEST(ChoicesFile, OnlyTheChangedChoicesAreWrittenIntoTheFileAsItStands) {
  QTemporaryDir dir;
  const QString path = dir.filePath("vexa.ini");
  auto write = [&](const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  write("; kept by a newer game\n[choices]\nmusic=false\nspeed=2\nfuture=yes\n[window]\nx=10\n");
  TChoices choices(path);
  EXPECT_FALSE(choices.Load().music);
  EXPECT_EQ(choices.Load().speed, QStringLiteral("2"));
  // music changes on disk after choices has loaded false. It is not set through choices, so Flush
  // must leave true there and not write back the value it loaded.
  write("; kept by a newer game\n[choices]\nmusic=true\nspeed=2\nfuture=yes\n[window]\nx=10\n");  // another game
  choices.SetEffects(false);
  choices.SetSpeed(QLatin1StringView("4"));
  choices.Flush();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // speed is replaced on its own line. effects had no line, so it is added at the end of
  // [choices], before [window].
  EXPECT_EQ(file.readAll(),
            "; kept by a newer game\n[choices]\nmusic=true\nspeed=4\nfuture=yes\neffects=false\n[window]\nx=10\n");
  // A new object, so the values come from the file and not from what choices holds in memory.
  const TChoiceValues read = TChoices(path).Load();
  EXPECT_TRUE(read.music);
  EXPECT_FALSE(read.effects);
  EXPECT_EQ(read.speed, QStringLiteral("4"));
}

}  // namespace
