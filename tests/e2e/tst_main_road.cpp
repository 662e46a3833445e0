#include "AppProcess.h"
#include "SpeechDesktop.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"

#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

const QString question = QStringLiteral("What is your greatest strength?");

QJsonObject appStateOf(const AppProcess &app)
{
    return app.state().value("appState").toObject();
}

} // namespace

// The product's core loop on this desktop: the meeting's audio is heard, transcribed, a question is
// detected and its answer streams into the overlay.
class MainRoadTest : public QObject {
    Q_OBJECT
private slots:
    void spokenQuestionIsAnswered();
};

void MainRoadTest::spokenQuestionIsAnswered()
{
    const SpeechDesktop desktop = SpeechDesktop::find();
    if (!desktop.missing.isEmpty()) QSKIP(qPrintable(desktop.missing));

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    QVERIFY(stt);
    stt->lines = {question};
    stt->framesPerFinal = 30; // about a second of speech per final line
    QVERIFY(cloud.listen());

    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());

    // The user confirms recording consent, which starts listening to the meeting's audio.
    QVERIFY(app.invoke("startMeeting"));
    QTRY_VERIFY_WITH_TIMEOUT(appStateOf(app).value("meetingListening").toBool() &&
                                 appStateOf(app).value("systemAudioActive").toBool(),
                             scaledWaitMs(20000));

    // The interviewer speaks through the desktop's audio output.
    QVERIFY(desktop.say(question));

    QTRY_VERIFY_WITH_TIMEOUT(appStateOf(app).value("liveTranscript").toString().contains("Remote: " + question),
                             scaledWaitMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(appStateOf(app).value("showQuestionDetected").toBool(), scaledWaitMs(20000));
    QCOMPARE(appStateOf(app).value("detectedQuestionLine").toString(), question);

    // Ctrl+Return's action: the detected question is answered and the answer streams into the chat.
    QVERIFY(app.invoke("submitDisplayedQuestion"));
    QTRY_VERIFY_WITH_TIMEOUT(!appStateOf(app).value("lastAnswerText").toString().isEmpty() &&
                                 !appStateOf(app).value("isLoading").toBool(),
                             scaledWaitMs(20000));
    QCOMPARE(cloud.requests("POST", "/v1/assist").size(), 1);
    const QJsonObject asked = cloud.requests("POST", "/v1/assist").first().json().toObject();
    QCOMPARE(asked.value("message").toString(), question);
    // The answer is grounded in the meeting: the transcript so far travels with the question, as the tail
    // here (the run's first answer learns only then that the service takes structured evidence).
    QVERIFY(asked.value("transcript_tail").toString().contains(question) ||
            asked.value("evidence").toObject().value("transcript").toString().contains(question));
    QVERIFY(!stt->allFrames().isEmpty());

    QVERIFY(app.grab("quillet-main", screenshotPath(QStringLiteral("e2e-main-road"))));

    // Signing out leaves the shared secret service as it was for the tests that follow.
    QVERIFY(app.invoke("auth.signOut"));
    QTRY_COMPARE_WITH_TIMEOUT(appStateOf(app).value("messageCount").toInt(), 0,
                              scaledWaitMs(20000)); // a new account, a new chat

    // Quitting while the meeting is live stops listening and saves the meeting first, then quits cleanly.
    app.process().terminate();
    QVERIFY(app.process().waitForFinished(scaledWaitMs(20000)));
    QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(MainRoadTest)
#include "tst_main_road.moc"
