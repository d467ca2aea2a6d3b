// The player's choices in the pop-up menu, kept from one run to the next in an INI file in the
// program's config location. With no file, or where a value is missing, unknown or of the wrong
// type, that choice is what a first start has.
#pragma once

#include <QString>
#include <memory>

class QSettings;

struct TChoiceValues {
  bool clearEffect = true;
  bool music = true;
  bool effects = true;
  bool advanced = false;
  // The speed as the file words it; the menu knows the words (empty: none kept).
  QString speed;
  bool clockwise = true;
};

class TChoices {
 public:
  // The file at `path`; empty means the platform's config location for the program.
  explicit TChoices(QString path = {});
  ~TChoices();
  TChoices(const TChoices&) = delete;
  TChoices& operator=(const TChoices&) = delete;

  static QString DefaultPath();

  TChoiceValues Load() const;

  // One choice changed; written with the next turn of the event loop (and at exit), so that a
  // key that toggles an option never waits for the disk.
  void SetClearEffect(bool on) { Keep("clearEffect", on); }
  void SetMusic(bool on) { Keep("music", on); }
  void SetEffects(bool on) { Keep("effects", on); }
  void SetAdvanced(bool on) { Keep("advanced", on); }
  void SetSpeed(QLatin1StringView word) { Keep("speed", QString(word)); }
  void SetClockwise(bool on);

  // Writes what is pending now.
  void Flush();

 private:
  void Keep(const char* key, const QString& value);
  void Keep(const char* key, bool on) { Keep(key, on ? QStringLiteral("true") : QStringLiteral("false")); }

  // Null where the file cannot be ours (a pipe, device or directory in its place, or one too
  // large): the choices then last for the run.
  std::unique_ptr<QSettings> settings_;
};
