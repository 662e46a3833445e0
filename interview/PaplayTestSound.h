#pragma once

#include "interview/TestSoundPlayer.h"

// The test sound through the audio server's own player: `paplay` on a short chime built into the app,
// copied to the cache folder once, since the player reads files only.
class PaplayTestSound final : public TestSoundPlayer {
public:
    static constexpr auto soundResource = ":/sounds/readiness-tone.wav";

    explicit PaplayTestSound(QString cacheFolder, QString program = QStringLiteral("paplay"));

    std::optional<QString> play(const QString &output = {}) override;

private:
    QString m_cacheFolder;
    QString m_program;
};
