#pragma once

#include <QString>

// What the end-to-end tests need of the desktop to speak into a meeting: an X display, espeak-ng, paplay
// and a PulseAudio server. `missing` says what is absent (the test skips with it); empty when all are there.
struct SpeechDesktop {
    QString espeak;
    QString paplay;
    QString missing;

    static SpeechDesktop find();
    // Speaks `text` through the session's default output, as an interviewer on the call would.
    bool say(const QString &text) const;
};
