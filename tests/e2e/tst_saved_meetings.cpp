#include "AppProcess.h"
#include "SpeechDesktop.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString question = QStringLiteral("What is your greatest strength?");

QJsonObject appStateOf(const AppProcess &app)
{
    return app.state().value("appState").toObject();
}

QJsonArray recordsOf(const AppProcess &app)
{
    return app.state().value("interviews").toObject().value("interviewRecords").toArray();
}

// With an empty key the elements are taken as strings themselves, otherwise as objects holding
// that key. A missing or non-string value yields an empty string, so the result keeps the array's
// length and order.
QStringList texts(const QJsonArray &array, const QString &key = {})
{
    QStringList result;
    for (const QJsonValue &value : array)
        result << (key.isEmpty() ? value.toString() : value.toObject().value(key).toString());
    return result;
}

} // namespace

// A meeting outlives the app: heard, answered, quit, and found again in History after a restart.
class SavedMeetingsTest : public QObject {
    Q_OBJECT
private slots:
    void meetingSurvivesARestart();
};

void SavedMeetingsTest::meetingSurvivesARestart()
{
    const SpeechDesktop desktop = SpeechDesktop::find();
    if (!desktop.missing.isEmpty()) QSKIP(qPrintable(desktop.missing));

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    QVERIFY(stt);
    stt->lines = {question};
    stt->framesPerFinal = 30;
    QVERIFY(cloud.listen());

    TestEnvironment environment;
    QString meetingID;
    QString answer;
    {
        AppProcess app(environment);
        app.useDisplayAndTestBrowser();
        QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
        QVERIFY(app.signInThroughBrowser());
        desktop.askInAMeeting(app, question);
        // A failed check inside a helper returns from the helper alone, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed()) return;
        answer = appStateOf(app).value("lastAnswerText").toString();
        meetingID = app.state().value("interviews").toObject().value("liveMeetingId").toString();
        QVERIFY(!meetingID.isEmpty());

        // Quitting during the meeting saves it first.
        app.process().terminate();
        QVERIFY(app.process().waitForFinished(scaledWaitMs(20000)));
        QCOMPARE(app.process().exitCode(), 0);
    }
    // Only sealed files, the user's alone.
    const QString folder = environment.dataHome() + QStringLiteral("/Quillet/Interviews");
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits: a directory's 040700 becomes 0700. The u suffix matches
    // the unsigned mode, as QCOMPARE wants both sides of one type.
    QCOMPARE(info.st_mode & 0777, 0700u);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // With an empty folder the loop below would pass without checking anything.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        QCOMPARE(::stat(QFile::encodeName(folder + u'/' + file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }

    AppProcess restarted(environment);
    restarted.useDisplayAndTestBrowser();
    QVERIFY(restarted.start({"--cloud-url", cloud.baseUrl()}));
    // No browser sign-in this time: the ready status has to come from what the first run saved.
    QTRY_COMPARE_WITH_TIMEOUT(restarted.status(), AppProcess::readyStatus, scaledWaitMs(20000));
    QTRY_COMPARE_WITH_TIMEOUT(recordsOf(restarted).size(), 1, scaledWaitMs(20000));
    QCOMPARE(recordsOf(restarted).first().toObject().value("id").toString(), meetingID);

    // Opening it in History reads its transcript and answers.
    QVERIFY(restarted.invoke("interviews.loadDetails " + meetingID.toUtf8()));
    QTRY_VERIFY_WITH_TIMEOUT(recordsOf(restarted).first().toObject().value("hasDetails").toBool(), scaledWaitMs(20000));
    const QJsonObject saved = recordsOf(restarted).first().toObject();
    QVERIFY(texts(saved.value("transcript").toArray()).join(u'\n').contains(question));
    const QJsonArray messages = saved.value("messages").toArray();
    // Exactly one exchange, in order; this also guarantees that indexes 0 and 1 below exist.
    QCOMPARE(texts(messages, QStringLiteral("role")), QStringList({"You", "Assistant"}));
    QCOMPARE(messages.at(0).toObject().value("text").toString(), question);
    QCOMPARE(messages.at(1).toObject().value("text").toString(), answer);

    QVERIFY(restarted.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(restarted.status(), AppProcess::signedOutStatus, scaledWaitMs(60000));
    restarted.process().terminate();
    QVERIFY(restarted.process().waitForFinished(scaledWaitMs(20000)));
}

QTEST_GUILESS_MAIN(SavedMeetingsTest)
#include "tst_saved_meetings.moc"
