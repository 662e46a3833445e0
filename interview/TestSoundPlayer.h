#pragma once

#include <QString>

#include <optional>

// Plays a short test sound, so the readiness audio test has something to hear.
class TestSoundPlayer {
public:
    virtual ~TestSoundPlayer() = default;

    // Starts the sound on the audio server's output of that name (the default output when empty) and
    // returns at once; the error text when it cannot be launched.
    virtual std::optional<QString> play(const QString &output = {}) = 0;
};
