#pragma once

#include <QString>

#include <optional>

// Plays a short test sound on the default output, so the readiness audio test has something to hear.
class TestSoundPlayer {
public:
    virtual ~TestSoundPlayer() = default;

    // Starts the sound and returns at once; the error text when it cannot be launched.
    virtual std::optional<QString> play() = 0;
};
