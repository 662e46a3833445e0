/*
 * Checks that the desktop can play synthesised speech, then uses it to drive a running app through
 * a spoken question. A test calls find() first and goes on only when `missing` is empty, since
 * say() runs the two programs found there. askInAMeeting() polls the app's state between steps, so
 * each step starts from what the app reports.
 */
#include "SpeechDesktop.h"

#include "AppProcess.h"
#include "TestWaits.h"

#include <QJsonObject>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

SpeechDesktop SpeechDesktop::find()
{
    SpeechDesktop desktop;
    desktop.espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    desktop.paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    // Only the first gap is reported. The server check comes last as it runs a process; a pactl
    // that cannot start counts as no server too.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        desktop.missing = QStringLiteral("needs an X display (scripts/test.sh provides one)");
    else if (desktop.espeak.isEmpty() || desktop.paplay.isEmpty())
        desktop.missing = QStringLiteral("needs espeak-ng and paplay (scripts/setup-deps.sh installs them)");
    else if (QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
        desktop.missing = QStringLiteral("needs a PulseAudio or PipeWire pulse server (scripts/test.sh starts one)");
    return desktop;
}

bool SpeechDesktop::say(const QString &text) const
{
    QTemporaryDir folder;
    const QString speech = folder.filePath(QStringLiteral("speech.wav"));
    // Playback runs only if synthesis succeeded, and both calls block, so the folder outlives the
    // playing.
    return QProcess::execute(espeak, {QStringLiteral("-w"), speech, text}) == 0 &&
           QProcess::execute(paplay, {speech}) == 0;
}

void SpeechDesktop::askInAMeeting(AppProcess &app, const QString &question) const
{
    const auto appState = [&app] { return app.state().value("appState").toObject(); };
    QVERIFY(app.invoke("startMeeting"));
    QTRY_VERIFY_WITH_TIMEOUT(appState().value("meetingListening").toBool() &&
                                 appState().value("systemAudioActive").toBool(),
                             scaledWaitMs(20000));
    QVERIFY(say(question));
    QTRY_VERIFY_WITH_TIMEOUT(appState().value("showQuestionDetected").toBool(), scaledWaitMs(20000));
    QVERIFY(app.invoke("submitDisplayedQuestion"));
    // Text alone may be a partly streamed answer, so loading must have ended as well.
    QTRY_VERIFY_WITH_TIMEOUT(!appState().value("lastAnswerText").toString().isEmpty() &&
                                 !appState().value("isLoading").toBool(),
                             scaledWaitMs(20000));
}
