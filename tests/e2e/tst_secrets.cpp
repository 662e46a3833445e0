#include "AppProcess.h"
#include "SpeechDesktop.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"
#include "platform/LibsecretStore.h"
#include "settings/KeychainStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>

namespace {

const QString question = QStringLiteral("What is your greatest strength?");
// A key the user entered for an outside service: loaded by the app, never to be written or logged.
const QString serviceKeyAccount = QStringLiteral("openai_api_key");

// One secret in every form it could take in a file, a log line or a process's memory dump: its text as
// UTF-8 and UTF-16 (both byte orders), and for a binary key its raw bytes and hexadecimal text.
struct Secret {
    QString kind;
    QList<QByteArray> forms;

    static Secret text(const QString &kind, const QString &value)
    {
        QByteArray le(reinterpret_cast<const char *>(value.utf16()), value.size() * 2);
        QByteArray be = le;
        for (qsizetype i = 0; i + 1 < be.size(); i += 2)
            std::swap(be[i], be[i + 1]);
        return {kind, {value.toUtf8(), le, be}};
    }
    static Secret key(const QString &kind, const QByteArray &raw, const QString &stored)
    {
        Secret secret = text(kind, stored);
        secret.forms << raw << raw.toHex() << raw.toHex().toUpper();
        return secret;
    }
};

// What was scanned and what was found, for the figures and the failure message.
struct Scan {
    qint64 logLines = 0;
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 processes = 0;
    QStringList found; // "<secret kind> in <where>"

    void look(const QByteArray &data, const QString &where, const QList<Secret> &secrets)
    {
        for (const Secret &secret : secrets)
            for (const QByteArray &form : secret.forms)
                if (!form.isEmpty() && data.contains(form)) {
                    found << secret.kind + QStringLiteral(" in ") + where;
                    break;
                }
    }
};

// The command lines and environments of the app and of every process started on its behalf (the sign-in
// browser, the copy that forwards the sign-in link, the file manager…), read from /proc while they run.
// Detached helpers leave the app's process tree, so they are known by a marker in their inherited
// environment instead: the app's own inspection socket path, unique to this test.
class ProcessWatcher {
public:
    explicit ProcessWatcher(const QByteArray &marker)
        : m_marker(marker)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    // The latest command line and environment seen per process id.
    const QHash<qint64, QPair<QByteArray, QByteArray>> &seen() const { return m_seen; }
    void poll()
    {
        const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &id : ids) {
            if (!id.front().isDigit()) continue;
            const QByteArray environ = readFile(QStringLiteral("/proc/") + id + QStringLiteral("/environ"));
            if (!environ.contains(m_marker)) continue;
            const QByteArray cmdline = readFile(QStringLiteral("/proc/") + id + QStringLiteral("/cmdline"));
            m_seen.insert(id.toLongLong(), {cmdline, environ});
        }
    }

private:
    QByteArray m_marker;
    QTimer m_timer;
    QHash<qint64, QPair<QByteArray, QByteArray>> m_seen;
};

// Written by Quillet about the user: its own folders (named Quillet) and what it exports into the user's
// Documents and Downloads. Libraries' caches (shaders, the audio client's cookie) are not.
bool writtenAboutTheUser(const QString &relative)
{
    return relative.split(u'/').contains(QStringLiteral("Quillet")) ||
           relative.startsWith(QStringLiteral("home/Downloads")) ||
           relative.startsWith(QStringLiteral("home/Documents"));
}

QString modeText(mode_t mode)
{
    return QString::number(mode & 07777, 8).rightJustified(4, u'0');
}

} // namespace

// A whole working session with every log category on — sign in, a heard meeting, an answer, both exports,
// sign out — leaves none of the account's or the user's secrets in a log line, a file, an environment or a
// command line, and everything written about the user is the user's alone.
class SecretsTest : public QObject {
    Q_OBJECT
private slots:
    void sessionLeavesNoSecretBehind();
};

void SecretsTest::sessionLeavesNoSecretBehind()
{
    const SpeechDesktop desktop = SpeechDesktop::find();
    if (!desktop.missing.isEmpty()) QSKIP(qPrintable(desktop.missing));

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    auto *account = cloud.findChild<devcloud::AccountState *>();
    QVERIFY(stt && account);
    stt->lines = {question};
    stt->framesPerFinal = 30;
    QVERIFY(cloud.listen());

    // The user's own service key sits in the secret service, as the settings would have put it there.
    LibsecretStore keyring;
    const QString serviceKey = QStringLiteral("sk-") + QUuid::createUuid().toString(QUuid::Id128);
    QVERIFY(keyring.write(KeychainStorage::secretsService, serviceKeyAccount, serviceKey.toUtf8()));
    const auto removeServiceKey =
        qScopeGuard([&keyring] { keyring.remove(KeychainStorage::secretsService, serviceKeyAccount); });

    // Everything the app may write lands under the test's folder: home, caches and state included.
    TestEnvironment environment;
    const QString home = environment.root() + QStringLiteral("/home");
    QDir().mkpath(home);
    QTemporaryDir logs;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    app.setEnvironment(QStringLiteral("HOME"), home);
    app.setEnvironment(QStringLiteral("XDG_CACHE_HOME"), environment.root() + QStringLiteral("/cache"));
    app.setEnvironment(QStringLiteral("XDG_STATE_HOME"), environment.root() + QStringLiteral("/state"));
    app.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.quillet.*=true"));
    app.process().setProcessChannelMode(QProcess::SeparateChannels);
    app.process().setStandardOutputFile(logs.filePath(QStringLiteral("stdout.log")));
    app.process().setStandardErrorFile(logs.filePath(QStringLiteral("stderr.log")));
    ProcessWatcher processes(QFile::encodeName(environment.root() + QStringLiteral("/inspect.sock")));
    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());

    // A meeting: the interviewer's question is heard and answered.
    desktop.askInAMeeting(app, question);
    if (QTest::currentTestFailed()) return;

    // The meeting's record is downloaded, the meeting ended, and its notes exported as a document.
    const QString meetingID = app.state().value("interviews").toObject().value("liveMeetingId").toString();
    QVERIFY(!meetingID.isEmpty());
    QVERIFY(app.invoke("interviews.download " + meetingID.toUtf8()));
    QTRY_VERIFY_WITH_TIMEOUT(
        app.state().value("interviews").toObject().value("downloadNotice").toString().startsWith("Saved to "),
        scaledWaitMs(20000));
    QVERIFY(app.click(QStringLiteral("endMeetingButton")));
    QTRY_VERIFY_WITH_TIMEOUT(app.click(QStringLiteral("confirmEndMeetingButton")), scaledWaitMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(app.state().value("interviews").toObject().value("liveMeetingId").toString().isEmpty(),
                             scaledWaitMs(20000));
    QVERIFY(app.invoke("exportAndDismissPrompt"));
    QTRY_VERIFY_WITH_TIMEOUT(app.status().startsWith(QStringLiteral("Exported ")), scaledWaitMs(30000));

    // The secrets of this session, as the stand-in issued and received them, before sign-out retires them.
    QList<Secret> secrets;
    for (const QString &token : account->accessTokens.keys())
        secrets << Secret::text(QStringLiteral("access token"), token);
    for (const QString &token : account->refreshTokens)
        secrets << Secret::text(QStringLiteral("refresh token"), token);
    for (const QString &ticket : account->tickets)
        secrets << Secret::text(QStringLiteral("speech ticket"), ticket);

    QVERIFY(app.invoke("auth.signOut"));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, scaledWaitMs(60000));
    app.process().terminate();
    QVERIFY(app.process().waitForFinished(scaledWaitMs(20000)));
    QCOMPARE(app.process().exitCode(), 0);
    processes.poll();

    for (const devcloud::RecordedRequest &request : cloud.requests()) {
        const QJsonObject body = request.json().toObject();
        if (body.contains("code_verifier"))
            secrets << Secret::text(QStringLiteral("PKCE verifier"), body.value("code_verifier").toString());
        if (body.contains("refresh_token"))
            secrets << Secret::text(QStringLiteral("refresh token"), body.value("refresh_token").toString());
    }
    const SecretStore::Read storageKey =
        keyring.read(KeychainStorage::secretsService, KeychainStorage::interviewStorageKeyAccount);
    QCOMPARE(storageKey.state, SecretStore::ReadState::present);
    secrets << Secret::key(QStringLiteral("storage key"), QByteArray::fromBase64(storageKey.value),
                           QString::fromLatin1(storageKey.value));
    secrets << Secret::text(QStringLiteral("service key"), serviceKey);
    QStringList kinds;
    for (const Secret &secret : secrets)
        if (!kinds.contains(secret.kind)) kinds << secret.kind;
    QCOMPARE(kinds.size(), 6); // every kind was issued or used, so the scan below is not vacuous
    // The scan finds what it looks for: the stand-in's own record of the session holds the tokens it got.
    Scan control;
    for (const devcloud::RecordedRequest &request : cloud.requests())
        control.look(request.header("authorization") + request.body + request.query.toString().toUtf8(), "requests",
                     secrets);
    QVERIFY2(control.found.size() >= 3, qPrintable(control.found.join(QStringLiteral("; "))));

    Scan scan;
    for (const QString &name : {QStringLiteral("stdout.log"), QStringLiteral("stderr.log")}) {
        const QByteArray log = readFile(logs.filePath(name));
        for (const QByteArray &line : log.split('\n')) {
            if (line.isEmpty()) continue;
            ++scan.logLines;
            scan.look(line, name, secrets);
        }
    }
    // Debug lines prove every category was on (the test build turns them off by default).
    const QByteArray errors = readFile(logs.filePath(QStringLiteral("stderr.log")));
    QVERIFY2(errors.contains("com.quillet.app.http: POST "), errors.right(3000).constData());

    QStringList wideModes;
    qint64 modesChecked = 0;
    QDirIterator walk(environment.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = path.mid(environment.root().size() + 1);
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) continue;
        if (S_ISREG(status.st_mode)) {
            const QByteArray data = readFile(path);
            ++scan.files;
            scan.bytes += data.size();
            scan.look(data, relative, secrets);
        }
        if (!writtenAboutTheUser(relative) || S_ISLNK(status.st_mode)) continue;
        ++modesChecked;
        const bool narrow = S_ISDIR(status.st_mode)   ? (status.st_mode & 07777) == 0700
                            : S_ISREG(status.st_mode) ? (status.st_mode & 07777) == 0600
                                                      : (status.st_mode & 077) == 0; // a socket: the user's alone
        if (!narrow) wideModes << relative + QStringLiteral(" is ") + modeText(status.st_mode);
    }
    for (auto it = processes.seen().constBegin(); it != processes.seen().constEnd(); ++it) {
        ++scan.processes;
        scan.look(it.value().first, QStringLiteral("the command line of process %1").arg(it.key()), secrets);
        scan.look(it.value().second, QStringLiteral("the environment of process %1").arg(it.key()), secrets);
    }

    qInfo("scanned %lld log lines, %lld files (%lld bytes), %lld processes for %lld secrets: %lld found; "
          "%lld modes checked, %lld too wide",
          scan.logLines, scan.files, scan.bytes, scan.processes, static_cast<long long>(secrets.size()),
          static_cast<long long>(scan.found.size()), modesChecked, static_cast<long long>(wideModes.size()));
    QVERIFY2(scan.found.isEmpty(), qPrintable(scan.found.join(QStringLiteral("; "))));
    QVERIFY2(wideModes.isEmpty(), qPrintable(wideModes.join(QStringLiteral("; "))));
    QVERIFY(modesChecked > 3);
}

QTEST_GUILESS_MAIN(SecretsTest)
#include "tst_secrets.moc"
