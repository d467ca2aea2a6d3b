// What the engine needs of the main window, and nothing more.
//
// The main window implements this; a test fixture implements it in a few lines. Options are the
// check marks of menu items and are read at the moment of use, never cached by the engine.
#pragma once

#include <string_view>

class TEngineHost {
 public:
  // The main window's routines.
  virtual void PlayEffect(std::string_view effectName) = 0;
  virtual void UpdateScoreDisplay() = 0;
  // The highest level shown so far in this game; landing sounds stop once the score outruns it.
  virtual int ReachedLevel() const = 0;

  // Menu check marks.
  virtual bool ClearEffectChecked() const = 0;  // N3 "消层效果"
  virtual bool NormalSpeedChecked() const = 0;  // N14 "正常模式"
  virtual bool ClockwiseChecked() const = 0;    // N20 "顺时针"
  virtual bool MusicChecked() const = 0;        // N9 "音乐"

  // The few controls the engine touches.
  virtual void HideBanner() = 0;                          // tslabel
  virtual void ShowGameOver() = 0;                        // labelover, brought to the front
  virtual void SetPauseCommandEnabled(bool enabled) = 0;  // the topause command
  virtual void SetAdvancedItemEnabled(bool enabled) = 0;  // N22 "高级方块模式"
  virtual void StopMusic() = 0;

 protected:
  ~TEngineHost() = default;
};
