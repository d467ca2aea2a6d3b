// Program start: the application, then the main window, the About window and the news window.
#include <QApplication>
#include <QElapsedTimer>

#include "MainUnit.h"
#include "Platform.h"
#include "Program.h"
#include "StartupPhases.h"
#include "WarmStart.h"

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  startup_phases::Begin();
  const bool platformChosen = platform::Choose(argc, argv);
  QApplication application(argc, argv);
  if (platformChosen) platform::ForgetChoice();
  startup_phases::Mark("qapplication");
  // Declared after the application object, so joined before it ends.
  const std::jthread fonts = warm_start::Begin();
  TVexaProgram::SetUpApplication();
  startup_phases::Mark("fonts-translations");

  TVexaProgram program;
  startup_phases::Mark("window");
  TMainFram& mainFram = program.MainFram();
  // For the start-up benchmark: 1.5 s for the effects, the music and the news page to load.
  if (qEnvironmentVariableIsSet("VEXA_BENCH_EXIT_AFTER_FIRST_FRAME"))
    startup_phases::ReportFirstFrameThenExit(sinceStart, 1500);
  mainFram.show();
  return QApplication::exec();
}
