#pragma once

#include <QString>

class AppProcess;

// What the end-to-end tests need of the desktop to speak into a meeting: an X display, espeak-ng, paplay
// and a PulseAudio server. `missing` says what is absent (the test skips with it); empty when all are there.
struct SpeechDesktop {
    QString espeak;
    QString paplay;
    QString missing;

    static SpeechDesktop find();
    // Speaks `text` through the session's default output, as an interviewer on the call would.
    bool say(const QString &text) const;
    // Starts a meeting in the signed-in `app`, asks `question` aloud and waits until its answer has streamed
    // in full. A step that does not happen fails the current test: check QTest::currentTestFailed() after.
    void askInAMeeting(AppProcess &app, const QString &question) const;
};
