/*
 * Checks a typed settings store kept in a JSON file, and the decisions the app takes about Qt
 * platform plugins, displays and pages handed to the browser. The settings tests put a file, or
 * something that is no file, at a path in their own TestEnvironment, load it, and then look at the
 * store, the folder and often a second store on the same path, which shows what really reached the
 * disk. The other tests are mostly tables: a `_data` slot fills the rows, and its namesake runs
 * once for each of them with the values fetched by column name. Sessions and command lines are
 * passed in as plain values there, so the results don't depend on the desktop the tests run on.
 */
#include "FullDisk.h"
#include "NotAFile.h"
#include "TestEnvironment.h"

#include "platform/BrowserLauncher.h"
#include "platform/PlatformPluginChoice.h"
#include "platform/UserDefaults.h"
#include "platform/WaylandSession.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Qt Test finds these slots by name through the meta-object and pairs a slot with the one called
// the same plus `_data`. Rename both together, or the test loses its rows.
class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    void userDefaultsKeepTypes_data();
    void userDefaultsKeepTypes();
    void userDefaultsStrictReads();
    void userDefaultsNotifyOnlyOnChange();
    void userDefaultsCorruptFileKeptAside_data();
    void userDefaultsCorruptFileKeptAside();
    void userDefaultsDamagedFileKeepsWhatItCan_data();
    void userDefaultsDamagedFileKeepsWhatItCan();
    void userDefaultsUndecodableValueSetAsideAlone_data();
    void userDefaultsUndecodableValueSetAsideAlone();
    void userDefaultsFailedWriteKeepsTheFile();
    void userDefaultsFolderInPlaceOfTheFile();
    void userDefaultsNotAFileIsSetAside_data();
    void userDefaultsNotAFileIsSetAside();
    void platformPluginChoice_data();
    void platformPluginChoice();
    void platformDisplays_data();
    void platformDisplays();
    void platformArguments_data();
    void platformArguments();
    void addressToOpenByHand_data();
    void addressToOpenByHand();
    void noDisplayMessage_data();
    void noDisplayMessage();
    void missingPluginMessage_data();
    void missingPluginMessage();
    void xwaylandClient_data();
    void xwaylandClient();
    void portalOpenResult_data();
    void portalOpenResult();
};

// `storedType` is the type expected after a reload, which may differ from the type put in: the int
// 42 comes back as a LongLong.
void PlatformTest::userDefaultsKeepTypes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("storedType");
    QTest::newRow("bool") << QVariant(true) << int(QMetaType::Bool);
    QTest::newRow("int becomes integer") << QVariant(42) << int(QMetaType::LongLong);
    // This is 2^53 + 1, the first whole number a double can't hold. If the value passed through a
    // double on its way to the file or back, it would return as 9007199254740992.
    QTest::newRow("large integer exact") << QVariant(qint64(9007199254740993)) << int(QMetaType::LongLong);
    QTest::newRow("double") << QVariant(1.5) << int(QMetaType::Double);
    // JSON has one kind of number, so 2.0 and 2 can't be told apart by the number alone; the type
    // has to be stored beside it.
    QTest::newRow("whole double stays double") << QVariant(2.0) << int(QMetaType::Double);
    QTest::newRow("string") << QVariant(QStringLiteral("gemini:gemini-2.5-flash")) << int(QMetaType::QString);
    QTest::newRow("numeric string stays string") << QVariant(QStringLiteral("1")) << int(QMetaType::QString);
    // The length is given because the first byte is zero and would otherwise end the literal at
    // once. The nine bytes also include 0xff, which is never valid in UTF-8, so they can't be
    // stored as plain text.
    QTest::newRow("data") << QVariant(QByteArray("\x00\xff{\"a\":1}", 9)) << int(QMetaType::QByteArray);
    QTest::newRow("array") << QVariant(QVariantList{true, qint64(1), QStringLiteral("x")})
                           << int(QMetaType::QVariantList);
    QTest::newRow("dictionary") << QVariant(QVariantMap{{"a", QVariantList{1.5}}, {"b", QVariantMap{{"c", false}}}})
                                << int(QMetaType::QVariantMap);
}

void PlatformTest::userDefaultsKeepTypes()
{
    QFETCH(QVariant, value);
    QFETCH(int, storedType);
    TestEnvironment environment;
    const QString path = environment.configHome() + "/Quillet/defaults.json";
    // The writing store is a temporary that is gone at the end of this statement. The next line's
    // store is a new object, so the value it returns can only have come from the file.
    UserDefaults(path).setValue("key", value);
    const QVariant reloaded = UserDefaults(path).value("key");
    // The type needs a check of its own: QVariant compares numbers by value, so an int 42 and a
    // LongLong 42 count as equal in the comparison below.
    QCOMPARE(reloaded.typeId(), storedType);
    QCOMPARE(reloaded, value);
    // Equality would let a changed number type inside the list through as well. Element 1 is the
    // `qint64(1)` of the array row, the one row with this stored type.
    if (storedType == QMetaType::QVariantList) QCOMPARE(reloaded.toList().at(1).typeId(), int(QMetaType::LongLong));
}

// A getter gives no value for a stored value of another type instead of converting it: 3 is not
// read as true, nor the text "true" as a bool. The one widening allowed is from integer to double,
// where 3 reads as 3.0; the other way, 1.5 gives no integer.
void PlatformTest::userDefaultsStrictReads()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    defaults.setValue("flag", true);
    defaults.setValue("count", 3);
    defaults.setValue("ratio", 1.5);
    defaults.setValue("text", "true");
    QCOMPARE(defaults.boolValue("flag"), true);
    QVERIFY(!defaults.boolValue("count"));
    QVERIFY(!defaults.boolValue("text"));
    QCOMPARE(defaults.integerValue("count"), 3);
    QVERIFY(!defaults.integerValue("ratio"));
    QCOMPARE(defaults.doubleValue("count"), 3.0);
    QCOMPARE(defaults.doubleValue("ratio"), 1.5);
    QVERIFY(!defaults.doubleValue("flag"));
    QCOMPARE(defaults.stringValue("text"), "true");
    // A missing key and a value of the wrong type look the same to the caller: both give nothing.
    QVERIFY(!defaults.stringValue("missing"));
    QVERIFY(!defaults.dataValue("text"));
}

void PlatformTest::userDefaultsNotifyOnlyOnChange()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    // The spy has to be connected before the first write, because that write is one of the signals
    // counted below.
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
    defaults.setValue("a", 1);
    defaults.setValue("a", 1);
    defaults.setValue("a", 1.0); // another type is another value
    defaults.remove("a");
    defaults.remove("a");
    defaults.setValue("b", QVariant()); // an invalid value removes: nothing to remove
    // The three are the first 1, the change to 1.0 and the first remove. The repeated 1, the
    // second remove and the invalid value for the absent "b" change nothing and stay silent.
    QCOMPARE(changed.count(), 3);
    QVERIFY(defaults.lastWriteSucceeded());
}

// None of these contents holds one complete setting, so the store must come up empty. They fail at
// different depths: broken JSON, valid JSON of the wrong kind, and an object whose "values" is an
// array.
void PlatformTest::userDefaultsCorruptFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // The cut falls inside the type tag of the first value, so not even "a" can be read back.
    QTest::newRow("truncated json") << QByteArray("{\"version\":1,\"values\":{\"a\":{\"t\":\"bo");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("no values") << QByteArray("{\"version\":1,\"values\":[]}");
}

void PlatformTest::userDefaultsCorruptFileKeptAside()
{
    QFETCH(QByteArray, content);
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    // The file has to be in place before the store is constructed on its path.
    writeFile(path, content);
    UserDefaults defaults(path);
    QVERIFY(defaults.keys().isEmpty());
    // The end of the name is left open by the pattern, so the test takes the real name from the
    // folder and uses it for the checks below.
    const QStringList aside = QDir(environment.configHome()).entryList({"defaults.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(environment.configHome() + "/" + aside.first()), content);
    QVERIFY2(defaults.problem().contains(aside.first()), qPrintable(defaults.problem()));
    // Setting the bad file aside must leave the store usable: a later write has to produce a file
    // that a new store can read.
    defaults.setValue("fresh", true);
    QCOMPARE(UserDefaults(path).boolValue("fresh"), true);
}

namespace {

// A settings file as the app writes it: values of every kind, a dictionary whose own keys must never be
// taken for settings, in the writer's order (by key).
QByteArray writtenSettings()
{
    // The real writer produces the bytes, so the damage tests follow the stored format if it
    // changes. The folder goes away on return and just the bytes leave. The values are fixed,
    // since both the table and the test call this and must mean the same settings.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    defaults.setValue("accessibilityPromptShown", true);
    defaults.setValue("answerPreferences", QStringLiteral("Short answers, “quoted”."));
    defaults.setValue("customSTTWords", QStringList{"Kubernetes", "gRPC"});
    // The order inside matters too: "interview" comes before "sales", so a cut at "sales" leaves a
    // dictionary that has begun but not ended.
    defaults.setValue("modeResearchOverrides",
                      QVariantMap{{"interview", QVariantMap{{"webSearchEnabled", false}}}, {"sales", true}});
    defaults.setValue("overlayCollapsed", false);
    defaults.setValue("overlayPreferredWidthV2", 512.5);
    defaults.setValue("permissionOnboardingSeenVersion", 3);
    defaults.setValue("primaryModelKey", QStringLiteral("openai:gpt-4o"));
    defaults.setValue("windowOpacity", 0.8);
    return readFile(dir.filePath("defaults.json"));
}

// Gives the bytes before the first occurrence of the marker, without the marker. The marker has to
// occur in the text, as `indexOf` returns -1 otherwise and there is no real place to cut.
QByteArray cutAt(const QByteArray &text, const char *marker)
{
    return text.left(text.indexOf(marker));
}

} // namespace

// `lost` names the settings that can't be recovered; those not listed must survive with their
// values. `notice` is a part of the problem text that tells the user how much is gone.
void PlatformTest::userDefaultsDamagedFileKeepsWhatItCan_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lost");
    QTest::addColumn<QString>("notice");
    const QByteArray whole = writtenSettings();
    QByteArray junk(512, '\0');
    // The bytes look random but are the same on each run. As 7919 is odd, the remainders pass
    // through all 256 byte values before repeating, starting 13, 252, 235, so the 512 bytes hold
    // each value twice, quotes, braces and zeros among them.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 256);
    const QString everything = "every setting could be read back";
    QTest::newRow("512 bytes of junk after the file") << whole + junk << QStringList() << everything;
    // All the values lie before the cut, so nothing is lost although the text is no longer valid
    // JSON.
    QTest::newRow("its closing brace cut") << whole.chopped(2) << QStringList() << everything;
    // Six of the nine settings: the dictionary where the cut falls and those written after it. The
    // dictionary counts as lost even where its beginning is readable, since half of it must not
    // pass for the user's setting.
    const QStringList fromTheDictionary{"modeResearchOverrides",   "overlayCollapsed",
                                        "overlayPreferredWidthV2", "permissionOnboardingSeenVersion",
                                        "primaryModelKey",         "windowOpacity"};
    // The "half" row makes sense only if the middle of the file falls inside the dictionary.
    // Adding or lengthening a setting in `writtenSettings` can move the middle out of it, and this
    // check then stops the table before a row fails for a reason hard to find.
    QVERIFY(whole.indexOf("modeResearchOverrides") < whole.size() / 2 && whole.indexOf("\"sales\"") > whole.size() / 2);
    QTest::newRow("half of it lost") << whole.left(whole.size() / 2) << fromTheDictionary
                                     << QString::fromUtf8("“modeResearchOverrides” and any stored after it");
    QTest::newRow("cut inside a dictionary") << cutAt(whole, "\"sales\"") << fromTheDictionary
                                             << QString::fromUtf8("“modeResearchOverrides” and any stored after it");
    QByteArray stretch = whole;
    // The damage runs from the opening quote of "overlayCollapsed" up to, but not including, the
    // opening quote of "permissionOnboardingSeenVersion". The next key stays whole, and reading
    // can pick up again there.
    const qsizetype from = whole.indexOf("\"overlayCollapsed\"");
    stretch.replace(from, whole.indexOf("\"permissionOnboardingSeenVersion\"") - from, junk.left(40) + "\n        ");
    // Unlike a cut, this damage has an end, so just the two settings inside it are lost and the
    // three after it must come back. The notice therefore speaks of the damaged part and not of
    // everything stored later.
    QTest::newRow("a damaged stretch in the middle")
        << stretch << QStringList{"overlayCollapsed", "overlayPreferredWidthV2"} << "any stored in the damaged part";
}

void PlatformTest::userDefaultsDamagedFileKeepsWhatItCan()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lost);
    QFETCH(QString, notice);
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    // The undamaged file is written first so that `original` can load it; the damaged content then
    // replaces it under the same name. `original` goes on answering from memory and serves as the
    // reference.
    writeFile(path, writtenSettings());
    const UserDefaults original(path);
    writeFile(path, content);

    UserDefaults defaults(path);
    // The reference comes from a reload and not from the values given to the writer, so changes of
    // type in storing, such as int to integer, are on both sides of the comparison.
    QStringList expected = original.keys();
    for (const QString &key : lost)
        expected.removeAll(key);
    // Compares the whole list, so it also catches extra keys, such as "sales" or "interview" taken
    // out of the dictionary as if they were settings.
    QCOMPARE(defaults.keys(), expected);
    for (const QString &key : expected)
        QCOMPARE(defaults.value(key), original.value(key));
    QVERIFY2(defaults.problem().contains(notice), qPrintable(defaults.problem()));

    // The damaged file is kept whole beside; what was read back is the settings file from now on.
    const QStringList aside = QDir(environment.configHome()).entryList({"defaults.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(environment.configHome() + "/" + aside.first()), content);
    QVERIFY2(defaults.problem().contains(aside.first()), qPrintable(defaults.problem()));
    // No `setValue` was called on `defaults`, so a second store without a problem shows that
    // loading itself wrote the recovered settings back to the path.
    const UserDefaults again(path);
    QVERIFY(again.problem().isEmpty());
    QCOMPARE(again.keys(), expected);
}

// The file around these entries is valid JSON, and one entry can't be decoded. Only that entry may
// be lost, unlike in the tables above, where the file itself is damaged.
void PlatformTest::userDefaultsUndecodableValueSetAsideAlone_data()
{
    QTest::addColumn<QByteArray>("stored"); // the stored form of "odd"
    QTest::newRow("a type a newer version writes") << QByteArray("{\"t\":\"date\",\"v\":\"2026-12-19\"}");
    // A bare value without the "t" and "v" members has no type to decode by, even when its JSON
    // type looks obvious.
    QTest::newRow("untyped") << QByteArray("true");
    QTest::newRow("type mismatch") << QByteArray("{\"t\":\"bool\",\"v\":\"yes\"}");
    // The bad element sits inside the array, yet the whole array is set aside: a list with an
    // element silently missing would be another value than the one stored.
    QTest::newRow("an element of an array") << QByteArray("{\"t\":\"array\",\"v\":[{\"t\":\"uuid\",\"v\":\"x\"}]}");
}

void PlatformTest::userDefaultsUndecodableValueSetAsideAlone()
{
    QFETCH(QByteArray, stored);
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    // "odd" stands between two good entries, so the test also shows that decoding goes on after
    // it.
    writeFile(path, "{\"version\":1,\"values\":{\"flag\":{\"t\":\"bool\",\"v\":true},\"odd\":" + stored +
                        ",\"text\":{\"t\":\"string\",\"v\":\"kept\"}}}");
    UserDefaults defaults(path);
    QCOMPARE(defaults.keys(), QStringList({"flag", "text"}));
    QCOMPARE(defaults.boolValue("flag"), true);
    QCOMPARE(defaults.stringValue("text"), "kept");
    QVERIFY2(defaults.problem().contains("odd"), qPrintable(defaults.problem()));

    // The value is kept beside the file as it was stored, and leaves the file itself.
    const QStringList aside = QDir(environment.configHome()).entryList({"defaults.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(defaults.problem().contains(aside.first()), qPrintable(defaults.problem()));
    // The file set aside here is no copy of the settings file: it has the same outer shape, but
    // its "values" hold just the entry that was taken out.
    const QJsonObject keptAside = QJsonDocument::fromJson(readFile(environment.configHome() + "/" + aside.first()))
                                      .object()
                                      .value("values")
                                      .toObject();
    QCOMPARE(keptAside.keys(), QStringList{"odd"});
    // The stored form may be a bare `true`, which QJsonDocument doesn't take as a document.
    // Wrapping it in an array and taking element 0 parses all the rows in the same way.
    QCOMPARE(keptAside.value("odd"), QJsonDocument::fromJson("[" + stored + "]").array().at(0));

    // Told once: the next start has nothing to say, and every value that decoded is still there.
    UserDefaults again(path);
    QVERIFY(again.problem().isEmpty());
    QCOMPARE(again.keys(), QStringList({"flag", "text"}));
    // Still the one file from the first load: the second load had nothing left to set aside.
    QCOMPARE(QDir(environment.configHome()).entryList({"defaults.json.corrupt-*"}).size(), 1);
}

void PlatformTest::userDefaultsFailedWriteKeepsTheFile()
{
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    UserDefaults defaults(path);
    defaults.setValue("kept", 1);
    // Taken after a good write and before the disk fills, this is the exact content that the
    // failed writes must leave in place.
    const QByteArray before = readFile(path);
    QSignalSpy told(&defaults, &UserDefaults::problemChanged);
    {
        // The disk counts as full until the closing brace. Both writes below fall inside that
        // scope; the write of 4 comes after it and has to succeed.
        FullDisk disk;
        defaults.setValue("lost", 2);
        defaults.setValue("lost", 3);
    }
    QVERIFY(!defaults.lastWriteSucceeded());
    QCOMPARE(told.count(), 1);                  // once, however many writes fail
    QCOMPARE(defaults.integerValue("lost"), 3); // the values in memory still hold
    // The bytes must be the same as before, so a failed write may neither truncate the file nor
    // leave part of the new content in it.
    QCOMPARE(readFile(path), before);
    // One good write is enough to recover: it clears the problem and stores the value that had
    // been held in memory alone.
    defaults.setValue("lost", 4);
    QVERIFY(defaults.problem().isEmpty());
    QCOMPARE(UserDefaults(path).integerValue("lost"), 4);
}

// A folder at the settings path is reported but left where it is, unlike a damaged file or a pipe,
// which is renamed aside. Writes therefore go on failing, and the values live in memory.
void PlatformTest::userDefaultsFolderInPlaceOfTheFile()
{
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    QVERIFY(QDir().mkpath(path));
    UserDefaults defaults(path);
    QVERIFY2(defaults.problem().contains("is a folder"), qPrintable(defaults.problem()));
    QVERIFY2(defaults.problem().contains(path), qPrintable(defaults.problem()));
    // The spy starts after construction, when the problem is already set. The failed write below
    // has the same cause, so it must not announce it again.
    QSignalSpy told(&defaults, &UserDefaults::problemChanged);
    defaults.setValue("key", true);
    QVERIFY(!defaults.lastWriteSucceeded());
    QCOMPARE(told.count(), 0); // already told
    QVERIFY(QFileInfo(path).isDir());
}

// The rows come from the helper's own list, so a kind added there is tested here with no change to
// this table.
void PlatformTest::userDefaultsNotAFileIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : NotAFile::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// A pipe, socket or device where the settings file belongs is never opened (a pipe's open would wait for good):
// it is renamed aside, named in the problem, and the settings start from their defaults.
void PlatformTest::userDefaultsNotAFileIsSetAside()
{
    QFETCH(QString, kind);
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    const auto made = NotAFile::make(kind, path);
    // `made` may be empty when the object could not be created, so it is checked before it is
    // dereferenced below.
    QVERIFY(made);
    // The type is noted before loading, to show later that the object set aside is the very kind
    // that stood at the path and not a regular file made from it.
    const mode_t type = NotAFile::typeAt(path);
    // The watch has to exist before the store is constructed, or an open during loading would go
    // unnoticed.
    NotAFile::PipeWatch watch(made->pipe);

    UserDefaults defaults(path);
    QVERIFY(!watch.opened());
    QVERIFY(defaults.keys().isEmpty());
    // Without `QDir::System` the listing leaves out pipes, sockets and devices, and the renamed
    // object would seem to be missing.
    const QStringList aside =
        QDir(environment.configHome()).entryList({"defaults.json.corrupt-*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(NotAFile::typeAt(environment.configHome() + '/' + aside.first()), type); // only renamed
    QCOMPARE(defaults.problem(), "Settings could not be read: " + path + " is " + made->noun +
                                     ", not a file. It is "
                                     "kept as " +
                                     aside.first() + ", and Quillet starts from its defaults.");

    // The rename freed the name, so this write can create an ordinary file there.
    defaults.setValue("key", qint64(1));
    QVERIFY(defaults.lastWriteSucceeded());
    QCOMPARE(NotAFile::typeAt(path), mode_t(S_IFREG));
    QCOMPARE(UserDefaults(path).integerValue("key"), 1);
}

namespace {

// A command-line option's value in a table: a null array for an option not given.
std::optional<QByteArray> given(const QByteArray &value)
{
    // Tests for null and not for empty, so an option given with an empty value still counts as
    // given.
    return value.isNull() ? std::nullopt : std::optional(value);
}

} // namespace

void PlatformTest::platformPluginChoice_data()
{
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("x11Display");
    QTest::addColumn<QByteArray>("platformArgument");
    QTest::addColumn<QByteArray>("forced"); // empty: Qt's own choice

    // The one row that forces a plugin: it takes a Wayland display, an X display and no wish from
    // the user. Each row below changes one of these conditions, and the choice goes back to Qt.
    QTest::newRow("Wayland with XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray() << QByteArray("xcb");
    // Forcing xcb here would leave the app without a display to open, as there is no X server to
    // connect to.
    QTest::newRow("Wayland without XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray();
    QTest::newRow("the user's variable stands")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray() << QByteArray();
    QTest::newRow("the user's -platform stands")
        << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland") << QByteArray();
}

void PlatformTest::platformPluginChoice()
{
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, x11Display);
    QFETCH(QByteArray, platformArgument);
    QFETCH(QByteArray, forced);
    const auto choice =
        PlatformPluginChoice::forced({qpaPlatform, waylandDisplay, x11Display, given(platformArgument)});
    // An empty choice and a forced empty name would look the same here; the table uses empty for
    // "nothing forced".
    QCOMPARE(choice.value_or(QByteArray()), forced);
}

void PlatformTest::platformDisplays_data()
{
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("x11Display");
    QTest::addColumn<QByteArray>("platformArgument");
    QTest::addColumn<QByteArray>("displayArgument");
    QTest::addColumn<QByteArray>("runtimeDir");
    QTest::addColumn<QStringList>("displays"); // in the order Qt tries them; "Qt" when it is Qt's to judge
    const QByteArray run("/run/user/1000");
    const QByteArray none;

    // An empty list means that no display can be opened at all. That is a definite answer, unlike
    // "Qt", where the function makes no statement.
    QTest::newRow("a console") << none << none << none << none << none << run << QStringList();
    QTest::newRow("X11") << none << none << QByteArray(":0") << none << none << run << QStringList{"x11 :0"};
    QTest::newRow("Wayland only: its socket in the runtime folder")
        << none << QByteArray("wayland-0") << none << none << none << run
        << QStringList{"wayland /run/user/1000/wayland-0"};
    // The value is already a full path, so the runtime folder is not put in front of it.
    QTest::newRow("Wayland named by its socket's path") << none << QByteArray("/tmp/w/wayland-1") << none << none
                                                        << none << run << QStringList{"wayland /tmp/w/wayland-1"};
    // With no folder to join, the bare name stays. `noDisplayMessage` later tells this case apart
    // by that missing path.
    QTest::newRow("Wayland without a runtime folder")
        << none << QByteArray("wayland-0") << none << none << none << QByteArray() << QStringList{"wayland wayland-0"};
    // The app runs on XWayland there: the Wayland display is never opened.
    QTest::newRow("Wayland with XWayland")
        << none << QByteArray("wayland-0") << QByteArray(":1") << none << none << run << QStringList{"x11 :1"};
    // A platform the user asked for is not swapped for another: the Wayland display is there, but
    // xcb can't use it, so the list is empty.
    QTest::newRow("X11 asked, only Wayland")
        << QByteArray("xcb") << QByteArray("wayland-0") << none << none << none << run << QStringList();
    QTest::newRow("Wayland asked, only X11")
        << QByteArray("wayland-egl") << none << QByteArray(":0") << none << none << run << QStringList();
    // By default an X display beside the Wayland one wins; the user's own variable turns that
    // round.
    QTest::newRow("Wayland asked, with XWayland")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":1") << none << none << run
        << QStringList{"wayland /run/user/1000/wayland-0"};
    // The value is a list separated by semicolons, and what follows a colon is the plugin's
    // options. "xcb:nograb" counts as xcb, and the displays keep the order of the list.
    QTest::newRow("either asked, with options")
        << QByteArray("wayland;xcb:nograb") << QByteArray("wayland-0") << QByteArray(":0") << none << none << run
        << QStringList{"wayland /run/user/1000/wayland-0", "x11 :0"};
    QTest::newRow("a plugin without a display")
        << QByteArray("offscreen") << none << none << none << none << run << QStringList{"Qt"};
    // The command line is read as Qt reads it: -platform in the variable's place, -display in DISPLAY's.
    QTest::newRow("-platform xcb") << none << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("xcb") << none
                                   << run << QStringList{"x11 :0"};
    QTest::newRow("-platform over the variable") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
                                                 << QByteArray("xcb") << none << run << QStringList{"x11 :0"};
    QTest::newRow("-platform without a display")
        << none << none << QByteArray(":0") << QByteArray("offscreen") << none << run << QStringList{"Qt"};
    // The address comes from -display and not from DISPLAY, and the mark for that is kept, because
    // the message about a display that won't open names its source.
    QTest::newRow("-display over DISPLAY")
        << none << none << QByteArray(":0") << none << QByteArray(":99") << run << QStringList{"x11 :99 (-display)"};
    QTest::newRow("-platform xcb -display, no DISPLAY")
        << none << none << none << QByteArray("xcb") << QByteArray(":99") << run << QStringList{"x11 :99 (-display)"};
    QTest::newRow("-display is the X11 plugin's alone")
        << none << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland") << QByteArray(":99") << run
        << QStringList{"wayland /run/user/1000/wayland-0"};
}

void PlatformTest::platformDisplays()
{
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, x11Display);
    QFETCH(QByteArray, platformArgument);
    QFETCH(QByteArray, displayArgument);
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QStringList, displays);
    using PlatformPluginChoice::Display;
    const auto found = PlatformPluginChoice::displays(
        {qpaPlatform, waylandDisplay, x11Display, given(platformArgument), given(displayArgument), runtimeDir});
    // If `displays` gives no answer, the loop has nothing to add and `named` stays empty. The
    // comparison below puts "Qt" in its place, so no answer is never mistaken for an empty list.
    QStringList named;
    for (const Display &display : found.value_or(QList<Display>{}))
        named << (display.kind == Display::Kind::x11 ? "x11 " : "wayland ") + QString::fromUtf8(display.address) +
                     (display.fromArgument ? " (-display)" : "");
    QCOMPARE(found ? named : QStringList{"Qt"}, displays);
}

void PlatformTest::platformArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    const QByteArray none;
    QTest::newRow("none") << QStringList{"--action", "show"} << none << none;
    QTest::newRow("both") << QStringList{"-platform", "xcb", "-display", ":99"} << QByteArray("xcb")
                          << QByteArray(":99");
    QTest::newRow("with two dashes") << QStringList{"--platform", "wayland", "--display", ":3"} << QByteArray("wayland")
                                     << QByteArray(":3");
    QTest::newRow("the last one stands") << QStringList{"-display", ":1", "-display", ":2"} << none << QByteArray(":2");
    // The option is the last argument, so there is no value to take, and the reader must not look
    // for one past the end.
    QTest::newRow("without a value, as Qt ignores it") << QStringList{"quillet://auth", "-platform"} << none << none;
}

// The command line read before the application exists, as Qt will read it.
void PlatformTest::platformArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    // The program's name stands first, as in a real argv, so the options begin at index 1.
    QList<QByteArray> kept{"quillet"};
    for (const QString &argument : arguments)
        kept.append(argument.toUtf8());
    // These pointers lead into the byte arrays of `kept`, which has to be complete by now and must
    // outlive them unchanged.
    QList<char *> argv;
    for (QByteArray &argument : kept)
        argv.append(argument.data());
    // This argv has no null pointer at its end, unlike the one `main` receives, so the reader has
    // to go by the count.
    const auto read = PlatformPluginChoice::Environment::fromProcess(int(argv.size()), argv.data());
    QCOMPARE(read.platformArgument, given(platform));
    QCOMPARE(read.displayArgument, given(display));
}

void PlatformTest::noDisplayMessage_data()
{
    using PlatformPluginChoice::Display;
    QTest::addColumn<QList<Display>>("unopened");
    QTest::addColumn<QByteArray>("message");
    const QByteArray start = "Quillet needs a display to show its windows, ";
    const QByteArray end = ": start it from a running desktop session";
    // This row doesn't use `end`: its advice leaves out the word "running", as no display was
    // named that could have failed to open.
    QTest::newRow("none set") << QList<Display>()
                              << start + "and none is set (DISPLAY, WAYLAND_DISPLAY): start it from a desktop session";
    QTest::newRow("an X display") << QList<Display>{{Display::Kind::x11, ":99"}}
                                  << start + "and the X display \":99\" (DISPLAY) could not be opened" + end;
    // The third member is `fromArgument`. It changes the source named in the message from DISPLAY
    // to -display.
    QTest::newRow("an X display on the command line")
        << QList<Display>{{Display::Kind::x11, ":99", true}}
        << start + "and the X display \":99\" (-display) could not be opened" + end;
    QTest::newRow("a Wayland socket") << QList<Display>{{Display::Kind::wayland, "/run/user/1000/wayland-9"}}
                                      << start +
                                             "and the Wayland display \"/run/user/1000/wayland-9\" (WAYLAND_DISPLAY) "
                                             "could not be opened" +
                                             end;
    // The function gets the displays and not the environment, so it can tell that the runtime
    // folder was missing only from the address: "wayland-0" is a bare name, where a joined one
    // would be a path.
    QTest::newRow("a Wayland display with no runtime folder")
        << QList<Display>{{Display::Kind::wayland, "wayland-0"}}
        << start +
               "and the Wayland display \"wayland-0\" (WAYLAND_DISPLAY, with no XDG_RUNTIME_DIR) could not be "
               "opened" +
               end;
    // The two displays are named in the order of the list, which is the order they were tried in.
    QTest::newRow("both") << QList<Display>{{Display::Kind::wayland, "/run/user/1000/wayland-9"},
                                            {Display::Kind::x11, ":99"}}
                          << start +
                                 "and neither the Wayland display \"/run/user/1000/wayland-9\" (WAYLAND_DISPLAY) nor "
                                 "the X display \":99\" (DISPLAY) could be opened" +
                                 end;
}

void PlatformTest::noDisplayMessage()
{
    using PlatformPluginChoice::Display;
    QFETCH(QList<Display>, unopened);
    QFETCH(QByteArray, message);
    QCOMPARE(PlatformPluginChoice::noDisplayMessage(unopened), message);
}

void PlatformTest::missingPluginMessage_data()
{
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("platformArgument");
    QTest::addColumn<QByteArrayList>("installed");
    QTest::addColumn<QByteArray>("message"); // empty: none, the plugin is Qt's to make
    const QByteArrayList here{"offscreen", "wayland", "xcb"};
    const QByteArray none;
    const QByteArray there = "; the plugins there are: offscreen, wayland, xcb";
    QTest::newRow("none asked for") << none << none << here << none;
    QTest::newRow("an installed one") << QByteArray("xcb") << none << here << none;
    // "XCB:nograb" matches the installed "xcb" once letter case is ignored and the options after
    // the colon are dropped.
    QTest::newRow("named in capitals, as Qt matches it") << none << QByteArray("XCB:nograb") << here << none;
    // One installed plugin in the list is enough, so the unknown one before it gives no message.
    QTest::newRow("an unknown one before an installed one") << none << QByteArray("nosuch;xcb") << here << none;
    // The message repeats the name as the user typed it, capital included, although the matching
    // ignores case.
    QTest::newRow("an unknown one") << none << QByteArray("Nosuch") << here
                                    << "Quillet cannot show its windows: Qt has no platform plugin \"Nosuch\" "
                                       "(-platform)" +
                                           there;
    // The variable names an installed plugin, but -platform takes its place, so the unknown name
    // is the one that counts.
    QTest::newRow("-platform over the variable")
        << QByteArray("xcb") << QByteArray("nosuch") << here
        << "Quillet cannot show its windows: Qt has no platform plugin \"nosuch\" (-platform)" + there;
    // With an empty list there is nothing to compare the name with and nothing to offer instead,
    // so no message is made.
    QTest::newRow("no plugin found at all") << QByteArray("nosuch") << none << QByteArrayList() << none;
}

void PlatformTest::missingPluginMessage()
{
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, platformArgument);
    QFETCH(QByteArrayList, installed);
    QFETCH(QByteArray, message);
    bool listed = false;
    // The list of plugins is passed as a callback so that the test can see whether it was asked
    // for. The two displays are left empty because the rows vary only the platform asked for.
    const auto found = PlatformPluginChoice::missingPluginMessage({qpaPlatform, {}, {}, given(platformArgument)}, [&] {
        listed = true;
        return installed;
    });
    QCOMPARE(found.value_or(QByteArray()), message);
    // The plugins are looked for only when the user names one: an ordinary start reads no plugin files.
    QCOMPARE(listed, !qpaPlatform.isEmpty() || !platformArgument.isNull());
}

// Two things must hold for true: the app runs on xcb, and the session shows itself as Wayland by
// its type, in any letter case, or by a Wayland display. Either sign is enough, as the two rows
// with an empty string show.
void PlatformTest::xwaylandClient_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("xwayland");
    QTest::newRow("X11 session") << "xcb"
                                 << "x11" << QString() << false;
    QTest::newRow("Wayland session") << "xcb"
                                     << "wayland"
                                     << "wayland-0" << true;
    QTest::newRow("compositor named only by its socket") << "xcb" << QString() << "wayland-0" << true;
    QTest::newRow("session type in capitals") << "xcb"
                                              << "Wayland" << QString() << true;
    QTest::newRow("native Wayland client") << "wayland"
                                           << "wayland"
                                           << "wayland-0" << false;
    QTest::newRow("offscreen") << "offscreen"
                               << "wayland"
                               << "wayland-0" << false;
}

void PlatformTest::xwaylandClient()
{
    QFETCH(QString, platform);
    QFETCH(QString, sessionType);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, xwayland);
    QCOMPARE(WaylandSession::isXWaylandClient(platform, sessionType, waylandDisplay), xwayland);
}

void PlatformTest::portalOpenResult_data()
{
    using Type = QDBusError::ErrorType;
    QTest::addColumn<int>("code");         // the Response signal's, or -1 when the call itself failed
    QTest::addColumn<int>("callError");    // for a failed call
    QTest::addColumn<QString>("expected"); // opened, cancelled, failed, or xdg-open (the portal's absent)
    QTest::newRow("0: something took the page") << 0 << int(Type::NoError) << "opened";
    QTest::newRow("1: the user dismissed the app chooser") << 1 << int(Type::NoError) << "cancelled";
    QTest::newRow("2: nothing took the page") << 2 << int(Type::NoError) << "failed";
    // Here and in the next row the portal can't do the job at all, so the page may still go to
    // xdg-open. A portal that answers with a refusal, as in the last row, is a failure and must
    // not lead to a second attempt by another way.
    QTest::newRow("no portal on the bus") << -1 << int(Type::ServiceUnknown) << "xdg-open";
    QTest::newRow("a portal without OpenURI") << -1 << int(Type::UnknownInterface) << "xdg-open";
    QTest::newRow("the portal refuses the call") << -1 << int(Type::AccessDenied) << "failed";
}

// The user's own cancel is no failure: only a page that nothing took is told, with its address.
void PlatformTest::portalOpenResult()
{
    QFETCH(int, code);
    QFETCH(int, callError);
    QFETCH(QString, expected);
    const QUrl page(QStringLiteral("https://quillet.test/privacy"));
    // Codes from 0 up pass through `outcomeOf`, as a Response signal's would. For -1 there was no
    // response, so the failure is built by hand with the D-Bus error of the row.
    const PortalRequest::Outcome outcome =
        code >= 0 ? PortalRequest::outcomeOf(uint(code), {})
                  : std::unexpected(PortalRequest::Failure{PortalRequest::Failure::Kind::refused,
                                                           QDBusError::ErrorType(callError), QStringLiteral("no")});
    // The leading `::` is needed: inside this class the plain name means the test slot, which
    // hides the free function.
    const std::optional<BrowserOpenResult> result = ::portalOpenResult(page, outcome);
    const auto told = [&]() -> QString {
        // The result has two layers: an empty optional means that the portal gave no verdict, and
        // inside it stands either an outcome or an error. The outer layer must be checked first,
        // since the next line dereferences it.
        if (!result) return QStringLiteral("xdg-open");
        if (!*result) return QStringLiteral("failed");
        return **result == BrowserOpenOutcome::opened ? QStringLiteral("opened") : QStringLiteral("cancelled");
    };
    QCOMPARE(told(), expected);
    // `result` holds an error whenever this is reached, because the comparison above has just
    // matched "failed", which `told` returns for an error alone.
    if (expected == u"failed")
        QCOMPARE(result->error().description(),
                 QStringLiteral("Quillet couldn’t open the page in a browser. Open this address in a browser: ") +
                     page.toString());
}

void PlatformTest::addressToOpenByHand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said"); // empty: no address given
    QTest::addColumn<QString>("address");
    const QString page = QStringLiteral("https://quillet.test/auth/mac?challenge=abc-_&state=0F");
    const QString told = BrowserOpenError{QUrl(page), {}}.description();
    // Cuts the address and the one space before it off the end, so the lead follows the wording of
    // `description` and ends with the colon. It relies on the address being printed exactly as in
    // `page`.
    const QString lead = told.first(told.size() - page.size() - 1);
    QTest::newRow("a page that did not open") << told << lead << page;
    // Words put in front by another part of the app belong to what is said; the split happens at
    // the address and not at the start of the known sentence.
    QTest::newRow("after the sign-in's own words")
        << QStringLiteral("No response from browser sign-in. ") + told
        << QStringLiteral("No response from browser sign-in. ") + lead << page;
    QTest::newRow("no address") << QStringLiteral("Sign in was cancelled.") << QString() << QString();
    // The address has to be the last thing in the text. With " Try again." behind it, its end
    // would be uncertain, so the text is left undivided.
    QTest::newRow("words after the address") << told + QStringLiteral(" Try again.") << QString() << QString();
    // The lead alone promises an address that isn't there, so this must give nothing and not an
    // empty address.
    QTest::newRow("nothing after the lead") << lead << QString() << QString();
}

// A view that shows the address apart, to be copied, tells what comes before it as it stands.
void PlatformTest::addressToOpenByHand()
{
    QFETCH(QString, text);
    QFETCH(QString, said);
    QFETCH(QString, address);
    const auto parted = BrowserOpenError::addressToOpenByHand(text);
    // Compared before the early return, so a row that expects no address fails if one is found,
    // and the other way round.
    QCOMPARE(parted.has_value(), !said.isEmpty());
    if (!parted) return;
    QCOMPARE(parted->said, said);
    QCOMPARE(parted->address, address);
    QVERIFY(parted->said.endsWith(u"Open this address in a browser:"));
}

// The guiless main creates a QCoreApplication, so these tests run without any display. The moc
// file included after it is needed because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
