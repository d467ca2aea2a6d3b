// The program's windows as a player gets them: the main window first; the window icon and the
// About and news windows once its first frame is on the screen.
#pragma once

#include "MainUnit.h"

class TAboutBox;
class TForm1;

class TVexaProgram {
 public:
  // The application's name, Chinese texts, font and limits; once, after the QApplication is made.
  static void SetUpApplication();

  explicit TVexaProgram(TMainFram::Options options = {});
  TVexaProgram(const TVexaProgram&) = delete;
  TVexaProgram& operator=(const TVexaProgram&) = delete;

  TMainFram& MainFram() { return mainFram_; }
  // Null until the main window's first frame; the news window stays null under a compositor
  // that places windows itself.
  TAboutBox* AboutBox() const { return aboutBox_; }
  TForm1* NewsWindow() const { return newsWindow_; }

 private:
  TMainFram mainFram_;
  // Owned by the main window: they are its transients, above it, gone with it, and together
  // they make one program on the task bar.
  TAboutBox* aboutBox_ = nullptr;
  TForm1* newsWindow_ = nullptr;
};
