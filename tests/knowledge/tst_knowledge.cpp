#include "knowledge/KnowledgeStore.h"
#include "support/VirtualClock.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

class KnowledgeTest : public QObject {
    Q_OBJECT
private slots:
    void addOverrideRules_data();
    void addOverrideRules();
    void newestFirstAndPersisted();
    void corruptFileIsKeptAside();
    void unreadableFileIsNeverWrittenOver();
    void sharedStoreUsesAppDataFolder();
};

void KnowledgeTest::addOverrideRules_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("storedQuestion");
    QTest::addColumn<QString>("storedAnswer");
    const QString needBoth = QStringLiteral("Need both a question and your preferred answer.");
    QTest::newRow("trimmed") << " \n What is a closure?\t"
                             << "\tA function with its scope. \r\n"
                             << QString::fromUtf8("Saved custom answer for: \"What is a closure?…\"") << false
                             << "What is a closure?"
                             << "A function with its scope.";
    QTest::newRow("empty question") << ""
                                    << "An answer" << needBoth << true << ""
                                    << "";
    QTest::newRow("blank answer") << "A question"
                                  << " \n\t\n " << needBoth << true << ""
                                  << "";
    QTest::newRow("no-break spaces only") << QString::fromUtf8("\u00A0\u2003") << "An answer" << needBoth << true << ""
                                          << "";
    const QString seventy = QString(60, QLatin1Char('q')) + QStringLiteral("0123456789");
    QTest::newRow("first 60 characters") << seventy << "A"
                                         << QStringLiteral("Saved custom answer for: \"") +
                                                QString(60, QLatin1Char('q')) + QString::fromUtf8("…\"")
                                         << false << seventy << "A";
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString families;
    for (int i = 0; i < 61; ++i)
        families += family;
    QTest::newRow("characters are what a reader sees")
        << families << "A"
        << QStringLiteral("Saved custom answer for: \"") + families.left(families.size() / 61 * 60) +
               QString::fromUtf8("…\"")
        << false << families << "A";
}

void KnowledgeTest::addOverrideRules()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, failed);
    QFETCH(QString, storedQuestion);
    QFETCH(QString, storedAnswer);
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("saved-answers.json"), clock);
    QSignalSpy messages(&store, &KnowledgeStore::lastImportMessageChanged);
    store.addOverride(question, answer);
    QCOMPARE(store.lastImportMessage(), message);
    QCOMPARE(store.lastImportFailed(), failed);
    QCOMPARE(messages.count(), 1);
    if (failed) {
        QVERIFY(store.overrides().isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("saved-answers.json")));
        return;
    }
    QCOMPARE(store.overrides().size(), 1);
    QCOMPARE(store.overrides().constFirst().triggerQuestion, storedQuestion);
    QCOMPARE(store.overrides().constFirst().customAnswer, storedAnswer);
    QCOMPARE(store.overrides().constFirst().createdAt, clock.now());
}

void KnowledgeTest::newestFirstAndPersisted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Knowledge/saved-answers.json");
    VirtualClock clock;
    QList<SavedAnswerOverride> saved;
    {
        KnowledgeStore store(path, clock);
        QVERIFY(store.loadError().isEmpty());
        store.addOverride("First question", "First answer");
        clock.advance(1500);
        store.addOverride("Second question", "Second answer");
        saved = store.overrides();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].triggerQuestion, "Second question");
        QCOMPARE(saved[1].triggerQuestion, "First question");
        QVERIFY(saved[0].id != saved[1].id);
    }
    KnowledgeStore reopened(path, clock);
    QVERIFY(reopened.loadError().isEmpty());
    QCOMPARE(reopened.overrides(), saved);
    // Identifiers are stored in upper case, times as seconds since 2001.
    const QJsonObject first =
        QJsonDocument::fromJson(readFile(path)).object().value("overrides").toArray().first().toObject();
    QCOMPARE(first.value("id").toString(), first.value("id").toString().toUpper());
    QVERIFY(first.value("createdAt").isDouble());
    QVERIFY(!QFileInfo::exists(path + ".corrupt"));
}

void KnowledgeTest::corruptFileIsKeptAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("saved-answers.json");
    VirtualClock clock;
    for (const QByteArray &damaged :
         {QByteArray("{\"overrides\": [ {\"id\": "), QByteArray("[1, 2]"),
          QByteArray("{\"overrides\": [{\"id\": \"not a uuid\", \"triggerQuestion\": \"q\", \"customAnswer\": \"a\", "
                     "\"createdAt\": 1}]}")}) {
        writeFile(path, damaged);
        KnowledgeStore store(path, clock);
        QVERIFY(store.overrides().isEmpty());
        QVERIFY(store.loadError().contains("damaged"));
        QCOMPARE(readFile(path), damaged); // loading alone changes nothing

        store.addOverride("Question", "Answer");
        QVERIFY(!store.lastImportFailed());
        KnowledgeStore reopened(path, clock);
        QVERIFY(reopened.loadError().isEmpty());
        QCOMPARE(reopened.overrides(), store.overrides());
    }
    // Each damaged file is kept, none written over by the next.
    QCOMPARE(readFile(path + ".corrupt"), QByteArray("{\"overrides\": [ {\"id\": "));
    QCOMPARE(readFile(path + ".corrupt-2"), QByteArray("[1, 2]"));
    QVERIFY(readFile(path + ".corrupt-3").contains("not a uuid"));
}

void KnowledgeTest::unreadableFileIsNeverWrittenOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("saved-answers.json");
    QVERIFY(QDir().mkpath(path)); // something that exists there but cannot be read as a file
    VirtualClock clock;
    KnowledgeStore store(path, clock);
    QVERIFY(!store.loadError().isEmpty());
    store.addOverride("Question", "Answer");
    QVERIFY(store.lastImportFailed());
    QVERIFY(store.lastImportMessage().startsWith("Could not save custom answer: "));
    QVERIFY(store.overrides().isEmpty());
    QVERIFY(QFileInfo(path).isDir());
}

void KnowledgeTest::sharedStoreUsesAppDataFolder()
{
    TestEnvironment environment;
    environment.apply();
    KnowledgeStore *shared = KnowledgeStore::shared();
    QVERIFY(shared);
    QCOMPARE(KnowledgeStore::shared(), shared);
    QCOMPARE(KnowledgeStore::defaultFilePath(), environment.dataHome() + "/Quillet/Knowledge/saved-answers.json");
    shared->addOverride("Question", "Answer");
    QVERIFY(QFileInfo::exists(KnowledgeStore::defaultFilePath()));
    delete shared;
}

QTEST_GUILESS_MAIN(KnowledgeTest)
#include "tst_knowledge.moc"
