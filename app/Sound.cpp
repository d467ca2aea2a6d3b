// PLACEHOLDER: replaced by the sound work.
#include "Sound.h"

TEffectPlayer::TEffectPlayer(QObject* parent) : QObject(parent) {}
void TEffectPlayer::Load() {}
void TEffectPlayer::Play(QStringView) {}
TMusicPlayer::TMusicPlayer(QObject* parent) : QObject(parent) {}
bool TMusicPlayer::Open(const QString&) { return false; }
bool TMusicPlayer::IsOpen() const { return false; }
void TMusicPlayer::Play() {}
void TMusicPlayer::Stop() {}
