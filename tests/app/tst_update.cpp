#include "app/UpdateSessionGate.h"
#include "devcloud/DevCloudServer.h"
#include "platform/UpdateController.h"
#include "platform/UpdateFeed.h"
#include "support/VirtualClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <openssl/evp.h>

namespace {

// A throw-away signing key: the release key's private half is never in the tree, not even for tests.
struct TestSigner {
    // Null until the constructor fills it, and freed by the destructor. The tests hand on byte
    // arrays made from it, not the signer itself, so the key has one owner.
    EVP_PKEY *key = nullptr;
    TestSigner()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        // The pointer must still be null here: OpenSSL then allocates the key itself.
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~TestSigner() { EVP_PKEY_free(key); }
    QByteArray publicKey() const
    {
        QByteArray raw(32, 0);
        // Goes in as the room in the buffer and comes back as the bytes written; a raw Ed25519
        // public key is 32 bytes long.
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw;
    }
    QByteArray sign(const QByteArray &bytes) const
    {
        QByteArray signature(64, 0);
        size_t length = 64;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // No digest is named because Ed25519 does its own hashing; it also has to be signed in one
        // call, not piece by piece.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
    // Wraps the announcement as the feed carries it: payload and signature, both in base64. The
    // signature covers the payload bytes before base64, so the exact compact JSON has to survive
    // the trip.
    QByteArray feed(const QJsonObject &announcement, bool tamper = false) const
    {
        const QByteArray payload = QJsonDocument(announcement).toJson(QJsonDocument::Compact);
        const QByteArray signature = sign(payload);
        // Altered after signing, so the old signature goes out with new bytes: 0.9.0 becomes 9.9.0
        // and the JSON stays well formed. An announcement without "0.9" in it would go out
        // unchanged, so tampering works just for such versions.
        const QByteArray sent = tamper ? QByteArray(payload).replace("0.9", "9.9") : payload;
        return QJsonDocument(QJsonObject{{"payload", QString::fromLatin1(sent.toBase64())},
                                         {"signature", QString::fromLatin1(signature.toBase64())}})
            .toJson();
    }
};

const QJsonObject newer{{"version", "0.9.0"}, {"download_url", "https://quillet.app/download"}, {"notes", "Faster."}};

} // namespace

class UpdateTest : public QObject {
    Q_OBJECT
private slots:
    void feedVerification_data();
    void feedVerification();
    void heldBackDuringSessionThenShown();
    void everyEndingLowersTheOverlayAgain_data();
    void everyEndingLowersTheOverlayAgain();
};

void UpdateTest::feedVerification_data()
{
    TestSigner signer;
    TestSigner other;
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("signed") << signer.feed(newer) << signer.publicKey() << true;
    QTest::newRow("tampered payload") << signer.feed(newer, true) << signer.publicKey() << false;
    QTest::newRow("another key") << signer.feed(newer) << other.publicKey() << false;
    QTest::newRow("not json") << QByteArray("<html>") << signer.publicKey() << false;
    // The signature is good here and in the next row, so the refusal has to come from the content:
    // a page that is not https, then a missing version.
    QTest::newRow("plain http page") << signer.feed(
                                            QJsonObject{{"version", "1.0"}, {"download_url", "http://quillet.app/d"}})
                                     << signer.publicKey() << false;
    QTest::newRow("no version") << signer.feed(QJsonObject{{"download_url", "https://quillet.app/d"}})
                                << signer.publicKey() << false;
}

void UpdateTest::feedVerification()
{
    QFETCH(QByteArray, feed);
    QFETCH(QByteArray, key);
    QFETCH(bool, valid);
    const auto verified = UpdateFeed::verify(feed, key);
    QCOMPARE(verified.has_value(), valid);
    if (valid) {
        QCOMPARE(verified->version, QVersionNumber(0, 9, 0));
        QCOMPARE(verified->downloadPage, QUrl("https://quillet.app/download"));
    }
}

void UpdateTest::heldBackDuringSessionThenShown()
{
    TestSigner signer;
    devcloud::DevCloudServer cloud;
    QVERIFY(cloud.listen());
    // A route, not a single scripted reply, since the feed is fetched repeatedly: by two
    // background checks and again by the retry.
    cloud.route("GET", "/updates/feed.json", [&](const devcloud::RecordedRequest &, devcloud::ResponseWriter writer) {
        writer.send(200, signer.feed(newer));
    });
    VirtualClock clock;
    QNetworkAccessManager network;
    UpdateController updates(
        network, clock, [&] { return QUrl(cloud.baseUrl() + "/updates/feed.json"); }, QVersionNumber(0, 1, 0),
        signer.publicKey());
    bool sessionActive = true;
    QList<bool> presentation;
    // The task of the check that the third callback starts is dropped, so the test can see its end
    // just by polling the controller.
    UpdateSessionGate gate(clock, {[&] { return sessionActive; }, [&](bool active) { presentation << active; },
                                   [&] { updates.checkForUpdates(true); }});
    updates.setUserDriver(&gate);

    QCoro::waitFor(updates.checkForUpdates(false));
    QVERIFY(!updates.promptVisible()); // held back during the meeting
    QVERIFY(gate.waitingForIdle());
    // A second find while one is already held back must not start a second timer.
    QCoro::waitFor(updates.checkForUpdates(false));
    QCOMPARE(clock.pendingCount(), 1); // one retry timer at most

    clock.advance(UpdateSessionGate::idleRetryMs); // still in the meeting
    QVERIFY(gate.waitingForIdle());
    sessionActive = false;
    clock.advance(UpdateSessionGate::idleRetryMs);
    // Advancing the clock only starts the check; its answer comes over the network in real time,
    // hence the polling.
    QTRY_VERIFY(updates.promptVisible());
    QVERIFY(!gate.waitingForIdle());
    QCOMPARE(updates.promptTitle(), "Quillet 0.9.0 is available");
    QVERIFY(updates.offersDownload());
    QVERIFY(gate.presenting());
    QCOMPARE(presentation.last(), true); // the overlay stepped down before the prompt

    QSignalSpy opened(&updates, &UpdateController::openPageRequested);
    updates.download();
    QCOMPARE(opened.first().first().toUrl(), QUrl("https://quillet.app/download"));
    QVERIFY(!updates.promptVisible());
    QCOMPARE(presentation.last(), false);
}

void UpdateTest::everyEndingLowersTheOverlayAgain_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("title"); // of the prompt the check ends in; empty: it ends quietly
    QTest::newRow("up to date") << "up to date"
                                << "Quillet is up to date";
    QTest::newRow("network failure") << "network failure"
                                     << "Update check failed";
    QTest::newRow("bad signature") << "bad signature"
                                   << "Update check failed";
    QTest::newRow("update available") << "update available"
                                      << "Quillet 1.0.0 is available";
    // The ending column, not the row's name, selects the branch in the test, so the two may differ
    // as they do here.
    QTest::newRow("idle retry finds nothing newer") << "idle retry"
                                                    << "Quillet is up to date";
    QTest::newRow("replaced by a background check") << "replaced"
                                                    << "";
}

// The overlay leaves its level while an update check the user sees runs, and gets it back at every ending.
void UpdateTest::everyEndingLowersTheOverlayAgain()
{
    QFETCH(QString, ending);
    QFETCH(QString, title);
    TestSigner signer;
    devcloud::DevCloudServer cloud;
    QVERIFY(cloud.listen());
    VirtualClock clock;
    QNetworkAccessManager network;
    // The running version is 0.9.0: a feed with 0.9.0 is up to date, one with 1.0.0 is an update.
    UpdateController updates(
        network, clock, [&] { return QUrl(cloud.baseUrl() + "/updates/feed.json"); }, QVersionNumber(0, 9, 0),
        signer.publicKey());
    bool sessionActive = false;
    bool presenting = false;
    UpdateSessionGate gate(clock, {[&] { return sessionActive; }, [&](bool active) { presenting = active; },
                                   [&] { updates.checkForUpdates(true); }});
    updates.setUserDriver(&gate);
    const QJsonObject current{{"version", "0.9.0"}, {"download_url", "https://quillet.app/download"}};
    const QJsonObject later{{"version", "1.0.0"}, {"download_url", "https://quillet.app/download"}};
    // Queues one answer for one request. Answers are used up in order, so they must be queued
    // before the check that is to receive them.
    const auto reply = [&](const QByteArray &body, int delayMs = 0) {
        cloud.script({.method = "GET", .path = "/updates/feed.json", .status = 200, .body = body, .delayMs = delayMs});
    };

    if (ending == "idle retry") {
        sessionActive = true; // found during a meeting: held back
        reply(signer.feed(later));
        QCoro::waitFor(updates.checkForUpdates(false));
        QVERIFY(gate.waitingForIdle() && !updates.promptVisible());
        sessionActive = false;
        reply(signer.feed(current)); // meanwhile installed from elsewhere
        clock.advance(UpdateSessionGate::idleRetryMs);
        QTRY_VERIFY(updates.promptVisible());
    } else if (ending == "replaced") {
        gate.prepareForManualCheck();
        reply(signer.feed(current), 1000);
        reply(signer.feed(current));
        // Not awaited: this check gets the answer delayed by 1000 ms and is still waiting when the
        // background check takes its place. The task is kept to see later that it ended too.
        QCoro::Task<> replaced = updates.checkForUpdates(true);
        QCoro::waitFor(updates.checkForUpdates(false));
        QTRY_VERIFY_WITH_TIMEOUT(replaced.isReady(), 20000); // the replaced check had its late answer and ended
    } else {
        if (ending == "up to date") reply(signer.feed(current));
        if (ending == "network failure") cloud.script({.method = "GET", .path = "/updates/feed.json", .drop = true});
        if (ending == "bad signature") reply(signer.feed(current, true));
        if (ending == "update available") reply(signer.feed(later));
        gate.prepareForManualCheck();
        QCoro::waitFor(updates.checkForUpdates(true)); // a user's check is shown even during a meeting
    }

    QCOMPARE(updates.promptVisible(), !title.isEmpty());
    QCOMPARE(updates.promptTitle(), title);
    QCOMPARE(updates.offersDownload(), ending == "update available");
    QCOMPARE(presenting, !title.isEmpty()); // under the prompt while it shows
    // In the replaced row no prompt is open; there the comparison above has already shown that the
    // overlay is back.
    updates.dismiss();
    QVERIFY(!presenting);
    QVERIFY(!gate.presenting());
}

QTEST_GUILESS_MAIN(UpdateTest)
#include "tst_update.moc"
