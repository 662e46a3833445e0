/*
 * Checks how settings, model keys, assist modes, mode files and stored secrets are read, corrected
 * and written, without a display and over private files and a fake secret store. Stored values are
 * put in place before the object under test is built, because many of the rules act while it
 * loads. Tests then look at both sides: what the object reports and what the defaults or the
 * secret store now hold, as some corrections are meant to stay in memory only. Table rows carry
 * the edge cases, and each test builds its own fixture where it needs one.
 */
#include "FakeSecretStore.h"
#include "NotAFile.h"
#include "TestEnvironment.h"

#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"
#include "settings/AssistMode.h"
#include "settings/AssistPrompts.h"
#include "settings/KeychainStorage.h"
#include "settings/ModeFileStore.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace SettingValues;

// A settings store over a private defaults file seeded with given values.
struct StoreFixture {
    // The order of these members matters: each is built from ones above it, the defaults file from
    // the environment's folder and the key storage from the keychain. Destruction runs in reverse,
    // so the settings store goes before what it was given.
    TestEnvironment environment;
    UserDefaults defaults{environment.configHome() + "/defaults.json"};
    FakeSecretStore secrets;
    KeychainStorage keychain{secrets, defaults};
    APIKeysStorage apiKeys{keychain, defaults};
    // Held by pointer so that seeding can come first, and so that a test can destroy it and build
    // another over the same defaults to act out a second start.
    std::unique_ptr<SettingsStore> store;

    explicit StoreFixture(const QVariantMap &seed = {})
    {
        // The values go in before the store exists, so it meets them as if an earlier run had
        // saved them.
        for (auto it = seed.begin(); it != seed.end(); ++it)
            defaults.setValue(it.key(), it.value());
        store = std::make_unique<SettingsStore>(defaults, apiKeys);
    }
};

// The tests share no fixture and can run alone. The settings store comes first, then addresses and
// model keys, answer preferences, modes, secrets and mode files.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void loadRules_data();
    void loadRules();
    void firstStartWritesOnlyTheAlwaysWrittenKeys();
    void loadTimeRewrites();
    void legacyOllamaMigration();
    void secondStartChangesNothing();
    void storedEmptyChainStays();
    void forcedSettingsStayTrue();
    void primaryModelKeySyncsProvider_data();
    void primaryModelKeySyncsProvider();
    void knowledgeOptInFollows();
    void documentsSwitchMeansWhatItShows_data();
    void documentsSwitchMeansWhatItShows();
    void stealthWindowUpdateGetsLastValue();
    void opacityStoredAsAssigned();
    void cloudWebAddress_data();
    void cloudWebAddress();

    void modelKeyParsing_data();
    void modelKeyParsing();
    void resolveBaseURL_data();
    void resolveBaseURL();
    void normalizedBaseURL_data();
    void normalizedBaseURL();
    void rawValues();

    void answerPreferences_data();
    void answerPreferences();
    void searchIntent_data();
    void searchIntent();

    void modeCatalogue();
    void selectableModeId_data();
    void selectableModeId();
    void modeJson();
    void modeStoreStartsFromStoredId_data();
    void modeStoreStartsFromStoredId();
    void modeStoreSetActive();
    void modeStoreSessionMode();
    void modeStoreCustomModesAndOverrides();
    void keychainSaveTrims();
    void keychainLoadMovesOldestLayout();
    void keychainSessionLifecycle();
    void keychainDeviceIdStableWhenWriteFails();
    void keychainSessionReadState_data();
    void keychainSessionReadState();
    void keychainRecoverStorageKey_data();
    void keychainRecoverStorageKey();
    void keychainLegacySession_data();
    void keychainLegacySession();
    void keychainPurgeTriesOnce();
    void serviceKeysLeaveDefaults();

    void modeFileIndex();
    void modeFileIndexThatIsNotAFile_data();
    void modeFileIndexThatIsNotAFile();
    void modeFilePathsStayInLibrary_data();
    void modeFilePathsStayInLibrary();
};

// Each row gives the stored values, the property to read and the value expected after loading.
// Property and stored key are separate columns because their names can differ.
void SettingsTest::loadRules_data()
{
    QTest::addColumn<QVariantMap>("seed");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    // With nothing stored, the built-in defaults show through.
    QTest::newRow("defaults: provider") << QVariantMap{} << "provider" << QVariant::fromValue(AIProvider::gemini);
    QTest::newRow("defaults: opacity") << QVariantMap{} << "windowOpacity" << QVariant(0.9);
    QTest::newRow("defaults: chat height") << QVariantMap{} << "overlayChatHeight" << QVariant(200.0);
    QTest::newRow("defaults: stealth") << QVariantMap{} << "stealthFromScreenShare" << QVariant(true);
    QTest::newRow("defaults: scope") << QVariantMap{} << "screenCaptureScope" << QVariant("fullDisplay");
    // Text that names no known provider gives the default provider instead of an error.
    QTest::newRow("unknown provider") << QVariantMap{{"provider", "mistral"}} << "provider"
                                      << QVariant::fromValue(AIProvider::gemini);
    QTest::newRow("provider kept") << QVariantMap{{"provider", "claude"}} << "provider"
                                   << QVariant::fromValue(AIProvider::claude);
    // A strict switch accepts only a stored boolean. The number 0 and the text "false" are
    // ignored, so the default of true remains; converting them would turn the switch off.
    QTest::newRow("strict bool ignores number") << QVariantMap{{"smartMode", 0}} << "smartMode" << QVariant(true);
    QTest::newRow("strict bool ignores text") << QVariantMap{{"usesScreen", "false"}} << "usesScreen" << QVariant(true);
    QTest::newRow("strict bool taken") << QVariantMap{{"usesScreen", false}} << "usesScreen" << QVariant(false);
    // Other settings do convert: 1 becomes true here, and the text "3" becomes the number 3 in the
    // next row.
    QTest::newRow("plain bool converts number")
        << QVariantMap{{"knowledgeAnswersOptedIn", 1}} << "knowledgeAnswersOptedIn" << QVariant(true);
    QTest::newRow("plain integer converts text")
        << QVariantMap{{"permissionOnboardingSeenVersion", "3"}} << "permissionOnboardingSeenVersion" << QVariant(3);
    // Loading limits opacity to the range 0.25 to 0.95, so 0.1 rises to 0.25 and 1.0 drops to
    // 0.95.
    QTest::newRow("opacity clamped low") << QVariantMap{{"windowOpacity", 0.1}} << "windowOpacity" << QVariant(0.25);
    QTest::newRow("opacity clamped high") << QVariantMap{{"windowOpacity", 1.0}} << "windowOpacity" << QVariant(0.95);
    // An integer counts as a number, so 0 is limited to 0.25. Were it rejected for its type, the
    // default of 0.9 would appear.
    QTest::newRow("opacity integer is a number")
        << QVariantMap{{"windowOpacity", 0}} << "windowOpacity" << QVariant(0.25);
    // The property is read from the key ending in V2. The value under the plain name is ignored,
    // so 333 wins over 1.
    QTest::newRow("chat height key") << QVariantMap{{"overlayChatHeightV2", 333.0}, {"overlayChatHeight", 1.0}}
                                     << "overlayChatHeight" << QVariant(333.0);
    QTest::newRow("provider mode fallback") << QVariantMap{{"assistProviderMode", "fallback"}} << "assistProviderMode"
                                            << QVariant::fromValue(AssistProviderMode::fallback);
    QTest::newRow("provider mode unknown") << QVariantMap{{"assistProviderMode", "Multi"}} << "assistProviderMode"
                                           << QVariant::fromValue(AssistProviderMode::single);
    // The store reports the newer model at once, while the saved text keeps the old name, as
    // loadTimeRewrites() shows.
    QTest::newRow("gemini 2.0 upgraded") << QVariantMap{{"geminiModel", "gemini-2.0-flash"}} << "geminiModel"
                                         << QVariant("gemini-2.5-flash");
    // 1.25 matches no defined pause value, so the setting falls back to normal; 2.0 and the
    // integer 2 are both recognised as patient.
    QTest::newRow("pause 1.25 is normal")
        << QVariantMap{{"questionPauseSensitivity", 1.25}} << "questionPauseSensitivity"
        << QVariant::fromValue(QuestionPauseSensitivity::normal);
    QTest::newRow("pause 2.0 is patient")
        << QVariantMap{{"questionPauseSensitivity", 2.0}} << "questionPauseSensitivity"
        << QVariant::fromValue(QuestionPauseSensitivity::patient);
    QTest::newRow("pause integer 2 is patient")
        << QVariantMap{{"questionPauseSensitivity", 2}} << "questionPauseSensitivity"
        << QVariant::fromValue(QuestionPauseSensitivity::patient);
    // The older on/off switch decides only while no filter is stored. In the next row a stored
    // filter wins over it.
    QTest::newRow("auto filter from legacy switch")
        << QVariantMap{{"autoAssistOnQuestions", true}} << "autoAssistFilter"
        << QVariant::fromValue(AutoAssistFilter::automatic);
    QTest::newRow("auto filter stored wins")
        << QVariantMap{{"autoAssistOnQuestions", true}, {"autoAssistFilter", "smart"}} << "autoAssistFilter"
        << QVariant::fromValue(AutoAssistFilter::smart);
    // Stored names are matched with their letter case, so "Pro" is unknown and the default
    // applies.
    QTest::newRow("speed mode capitalised")
        << QVariantMap{{"cloudSpeedMode", "Pro"}} << "cloudSpeedMode" << QVariant::fromValue(CloudSpeedMode::flash);
    // The saved text and the enumerator differ: "short" on disk is brief in the code.
    QTest::newRow("length short") << QVariantMap{{"answerLengthPreference", "short"}} << "answerLengthPreference"
                                  << QVariant::fromValue(AnswerLengthPreference::brief);
    QTest::newRow("scope unknown") << QVariantMap{{"screenCaptureScope", "window"}} << "screenCaptureScope"
                                   << QVariant("fullDisplay");
    QTest::newRow("scope kept") << QVariantMap{{"screenCaptureScope", "codingRegion"}} << "screenCaptureScope"
                                << QVariant("codingRegion");
    // Scope names are compared with their letter case too, so a capital first letter is enough to
    // fall back to the full display.
    QTest::newRow("scope in other letter case")
        << QVariantMap{{"screenCaptureScope", "ActiveWindow"}} << "screenCaptureScope" << QVariant("fullDisplay");
    // Names that are not supported providers are dropped from the list and the rest is kept.
    QTest::newRow("providers filtered") << QVariantMap{{"multiProviderEnabled", QStringList{"openai", "ollama"}}}
                                        << "multiProviderEnabled" << QVariant(QStringList{"openai"});
    QTest::newRow("stt words order kept") << QVariantMap{{"customSTTWords", QStringList{"Kafka", "Ansible"}}}
                                          << "customSTTWords" << QVariant(QStringList{"Kafka", "Ansible"});
    // The key is loaded as it stands even though it cannot be split into provider and model, so
    // users of this value must expect parsing to fail.
    QTest::newRow("primary key unparsed")
        << QVariantMap{{"primaryModelKey", "nonsense"}} << "primaryModelKey" << QVariant("nonsense");
    // These two switches load as off whatever was saved.
    QTest::newRow("deep analysis always off")
        << QVariantMap{{"deepAnalysisEnabled", true}} << "deepAnalysisEnabled" << QVariant(false);
    QTest::newRow("screen watch always off")
        << QVariantMap{{"screenWatchEnabled", true}} << "screenWatchEnabled" << QVariant(false);
    QTest::newRow("defaults: web search") << QVariantMap{} << "webSearchBaseURL" << QVariant("https://api.tavily.com");
    QTest::newRow("defaults: instant answers")
        << QVariantMap{} << "instantAnswerBaseURL" << QVariant("https://api.duckduckgo.com");
    QTest::newRow("defaults: code search")
        << QVariantMap{} << "codeSearchBaseURL" << QVariant("https://api.github.com");
    // Spaces around the address go first and then the closing slash, so that a path can be
    // appended with a single slash.
    QTest::newRow("web search address trimmed")
        << QVariantMap{{"webSearchBaseURL", " http://127.0.0.1:9000/search/tavily/ "}} << "webSearchBaseURL"
        << QVariant("http://127.0.0.1:9000/search/tavily");
    // Nothing is left of " / " after trimming, and an empty address means the built-in one.
    QTest::newRow("blank code search address is the built-in one")
        << QVariantMap{{"codeSearchBaseURL", " / "}} << "codeSearchBaseURL" << QVariant("https://api.github.com");
    QTest::newRow("instant answers address of another type")
        << QVariantMap{{"instantAnswerBaseURL", 3}} << "instantAnswerBaseURL" << QVariant("https://api.duckduckgo.com");
}

// Reads the property by name through Qt's meta-object system, so one test body serves settings of
// different types.
void SettingsTest::loadRules()
{
    QFETCH(QVariantMap, seed);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    StoreFixture fixture(seed);
    const QVariant actual = fixture.store->property(property.toLatin1());
    // An invalid value means the store has no property of that name. This catches a misspelt row
    // before its value is compared.
    QVERIFY2(actual.isValid(), qPrintable(property));
    // Doubles are compared as numbers, with the small tolerance QCOMPARE has for floating point.
    // Other values are compared as variants.
    if (expected.typeId() == QMetaType::Double)
        QCOMPARE(actual.toDouble(), expected.toDouble());
    else
        QCOMPARE(actual, expected);
}

// A start over empty defaults saves exactly four keys. The other defaults stay in memory, so a
// later change to them still reaches users who never touched the setting.
void SettingsTest::firstStartWritesOnlyTheAlwaysWrittenKeys()
{
    StoreFixture fixture;
    QStringList keys = fixture.defaults.keys();
    // Sorted because the order in which the defaults list their keys is not part of the rule.
    keys.sort();
    QCOMPARE(keys,
             (QStringList{"captureSystemAudio", "fallbackChainEnabledKeys", "primaryModelKey", "screenWatchEnabled"}));
    QCOMPARE(fixture.defaults.stringValue("primaryModelKey"), "gemini:gemini-2.5-flash");
    // The starting fallback chain is saved in text order, which groups the models by provider.
    QCOMPARE(fixture.defaults.stringListValue("fallbackChainEnabledKeys"),
             (QStringList{"claude:claude-3-5-haiku-20241022", "claude:claude-opus-4-20250514",
                          "claude:claude-sonnet-4-20250514", "gemini:gemini-2.5-flash", "gemini:gemini-2.5-pro",
                          "openai:gpt-4.1-mini", "openai:gpt-4o", "openai:gpt-4o-mini"}));
}

// Seeds one old or out-of-range value for each correction and tells apart those that reach the
// file, those that stay in memory and those that remove a key.
void SettingsTest::loadTimeRewrites()
{
    StoreFixture fixture({{"assistProviderMode", "multi"},
                          {"geminiModel", "gemini-2.0-flash"},
                          {"overlayMiniForSettings", true},
                          {"overlayMiniMode", true},
                          {"deepAnalysisEnabled", true},
                          {"windowOpacity", 0.1},
                          {"cloudBaseURL", "https://quillet-cloud.onrender.com/api"},
                          {"cloudWebURL", "http://localhost:3000"}});
    const UserDefaults &d = fixture.defaults;
    QCOMPARE(d.stringValue("assistProviderMode"), "single");
    QCOMPARE(d.stringValue("geminiModel"), "gemini-2.0-flash"); // memory only
    // The flag says that mini mode was switched on only for the settings window. A start that
    // finds it set turns mini mode off and removes the flag.
    QCOMPARE(d.boolValue("overlayMiniMode"), false);
    QVERIFY(!d.contains("overlayMiniForSettings"));
    QCOMPARE(fixture.store->overlayMiniMode(), false);
    QVERIFY(!d.contains("deepAnalysisEnabled"));
    // The limit on opacity is applied to the value in memory only; the file keeps what was saved.
    QCOMPARE(d.doubleValue("windowOpacity"), 0.1);
    // An address on a retired host is replaced both on disk and in memory, so the next start has
    // nothing left to correct.
    QCOMPARE(d.stringValue("cloudBaseURL"), CloudConfig::builtInBaseURL());
    QCOMPARE(fixture.store->cloudBaseURL(), CloudConfig::builtInBaseURL());
    QCOMPARE(d.stringValue("cloudWebURL"), QString());

    // A stored flag of false triggers nothing: the flag stays in the file and mini mode stays on.
    StoreFixture kept({{"overlayMiniForSettings", false}, {"overlayMiniMode", true}});
    QVERIFY(kept.defaults.contains("overlayMiniForSettings"));
    QCOMPARE(kept.store->overlayMiniMode(), true);
}

// Moves settings of a provider that is no longer supported to the default one. It covers the
// provider itself, its own keys, the fallback chain and the primary model.
void SettingsTest::legacyOllamaMigration()
{
    StoreFixture fixture({{"provider", "ollama"},
                          {"ollamaURL", "http://localhost:11434"},
                          {"embeddingMode", "local"},
                          {"primaryModelKey", "ollama:llama3"},
                          {"fallbackChainEnabledKeys", QStringList{"openai:gpt-4o", "ollama:llama3",
                                                                   "claude:claude-opus-4-20250514", "gemini:x"}}});
    const UserDefaults &d = fixture.defaults;
    QCOMPARE(d.stringValue("provider"), "gemini");
    QVERIFY(!d.contains("ollamaURL") && !d.contains("embeddingMode"));
    // The entry of the removed provider is gone and the remaining ones are written back sorted.
    // Models the code does not know, such as "gemini:x", are kept.
    QCOMPARE(d.stringListValue("fallbackChainEnabledKeys"),
             (QStringList{"claude:claude-opus-4-20250514", "gemini:x", "openai:gpt-4o"}));
    QCOMPARE(d.stringValue("primaryModelKey"), "gemini:gemini-2.5-flash");
    QCOMPARE(AIModelChoice::parse(fixture.store->primaryModelKey())->provider, AIProvider::gemini);

    // A chain with nothing to remove is not rewritten, so its unsorted order survives. Sorting
    // happens only as part of the removal.
    StoreFixture unsorted({{"fallbackChainEnabledKeys", QStringList{"openai:gpt-4o", "claude:a"}}});
    QCOMPARE(unsorted.defaults.stringListValue("fallbackChainEnabledKeys"), (QStringList{"openai:gpt-4o", "claude:a"}));
}

// Loading must settle after one pass. If a correction were repeated at each start, the file would
// be rewritten every time.
void SettingsTest::secondStartChangesNothing()
{
    // These values set off several corrections, so the first start really has something to write.
    StoreFixture fixture({{"provider", "ollama"}, {"assistProviderMode", "multi"}, {"overlayMiniForSettings", true}});
    // The first store is destroyed before the file is read, so the saved bytes are its final
    // state.
    fixture.store.reset();
    const QByteArray first = readFile(fixture.defaults.filePath());
    // The spy is attached after the first start and therefore counts only the writes of the
    // second.
    QSignalSpy changes(&fixture.defaults, &UserDefaults::valueChanged);
    fixture.store = std::make_unique<SettingsStore>(fixture.defaults, fixture.apiKeys);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(readFile(fixture.defaults.filePath()), first);
}

// An empty list that was saved is a choice, unlike a missing key, which gets the starting chain.
// Treating both alike would bring back models the user had removed.
void SettingsTest::storedEmptyChainStays()
{
    StoreFixture fixture({{"fallbackChainEnabledKeys", QStringList{}}});
    QCOMPARE(fixture.defaults.stringListValue("fallbackChainEnabledKeys"), QStringList{});
    QVERIFY(fixture.store->fallbackChainEnabledKeys().isEmpty());
}

// Some switches accept an assignment but return to true. Listeners still see the false value for a
// moment, and the file ends up with true.
void SettingsTest::forcedSettingsStayTrue()
{
    StoreFixture fixture;
    QList<bool> seen;
    connect(fixture.store.get(), &SettingsStore::captureSystemAudioChanged, this,
            [&] { seen << fixture.store->captureSystemAudio(); });
    fixture.store->setCaptureSystemAudio(false);
    // Two notifications for one assignment: the requested false and then the correction. A
    // listener that reads only the last one ends up right.
    QCOMPARE(seen, (QList<bool>{false, true}));
    QVERIFY(fixture.store->captureSystemAudio());
    QCOMPARE(fixture.defaults.boolValue("captureSystemAudio"), true);
    fixture.store->setEasyMode(false);
    // The setter's name and the stored key differ here.
    QCOMPARE(fixture.defaults.boolValue("listenAssistEasyMode"), true);
}

// Empty provider and model columns mean that the key must not have been written at all.
void SettingsTest::primaryModelKeySyncsProvider_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("openAIModel");
    QTest::newRow("switches provider and model") << "openai:gpt-4.1-mini"
                                                 << "openai"
                                                 << "gpt-4.1-mini";
    // This model is already the one in use for the provider, so only the provider is saved.
    QTest::newRow("same model id: provider only") << "openai:gpt-4o"
                                                  << "openai" << QString();
    // Nothing follows the colon, so the key does not parse. It is still stored as typed, but
    // provider and model are left alone.
    QTest::newRow("unparsable changes nothing") << "openai:" << QString() << QString();
}

void SettingsTest::primaryModelKeySyncsProvider()
{
    QFETCH(QString, key);
    QFETCH(QString, provider);
    QFETCH(QString, openAIModel);
    StoreFixture fixture;
    fixture.store->setPrimaryModelKey(key);
    QCOMPARE(fixture.defaults.stringValue("primaryModelKey"), key);
    // A missing key is turned into an empty string so that it can be compared with the empty
    // column.
    QCOMPARE(fixture.defaults.stringValue("provider").value_or(QString()), provider);
    QCOMPARE(fixture.defaults.stringValue("openAIModel").value_or(QString()), openAIModel);
    if (!provider.isEmpty()) QCOMPARE(rawValue(fixture.store->provider()), provider);
}

// Turning the documents switch off also withdraws the opt-in, on disk as well. If the opt-in
// stayed behind, the two stored values would contradict each other.
void SettingsTest::knowledgeOptInFollows()
{
    StoreFixture fixture({{"knowledgeAnswersOptedIn", true}});
    QVERIFY(SettingsStore::cloudKnowledgeRequested(*fixture.store));
    fixture.store->setUseKnowledgeBase(false);
    QCOMPARE(fixture.defaults.boolValue("useKnowledgeBase"), false);
    QCOMPARE(fixture.defaults.boolValue("knowledgeAnswersOptedIn"), false);
    QVERIFY(!SettingsStore::cloudKnowledgeRequested(*fixture.store));
}

// "Use my documents first" shows useKnowledgeBase; the cloud knowledge base is asked for only when the
// opt-in agrees. What the switch shows at start is what answers do, and a switch once turned off stays off.
void SettingsTest::documentsSwitchMeansWhatItShows_data()
{
    QTest::addColumn<QVariantMap>("seed");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("requested");
    // With nothing stored the switch shows on and the request is made, although no opt-in has ever
    // been saved.
    QTest::newRow("new user") << QVariantMap{} << true << true;
    QTest::newRow("turned off") << QVariantMap{{"useKnowledgeBase", false}, {"knowledgeAnswersOptedIn", false}} << false
                                << false;
    QTest::newRow("turned off and on") << QVariantMap{{"useKnowledgeBase", true}, {"knowledgeAnswersOptedIn", true}}
                                       << true << true;
    // A missing opt-in does not override a switch that is off.
    QTest::newRow("off without an opt-in stored") << QVariantMap{{"useKnowledgeBase", false}} << false << false;
    // The separate cloud setting stops the request without changing what the switch shows.
    QTest::newRow("cloud knowledge off") << QVariantMap{{"useCloudKnowledge", false}} << true << false;
}

void SettingsTest::documentsSwitchMeansWhatItShows()
{
    QFETCH(QVariantMap, seed);
    QFETCH(bool, shown);
    QFETCH(bool, requested);
    StoreFixture fixture(seed);
    QCOMPARE(fixture.store->useKnowledgeBase(), shown);
    QCOMPARE(SettingsStore::cloudKnowledgeRequested(*fixture.store), requested);
    // Loading must not save an opt-in the user never gave, so the key is present afterwards only
    // if it was seeded.
    QCOMPARE(fixture.defaults.contains("knowledgeAnswersOptedIn"), seed.contains("knowledgeAnswersOptedIn"));
}

// Each assignment is saved at once, but its window update is queued and reads the value when it
// runs. Assigning false, true, false therefore gives three updates that all carry false, and the
// window never flips to an outdated state.
void SettingsTest::stealthWindowUpdateGetsLastValue()
{
    StoreFixture fixture;
    QSignalSpy updates(fixture.store.get(), &SettingsStore::stealthWindowUpdateRequested);
    QSignalSpy writes(&fixture.defaults, &UserDefaults::valueChanged);
    fixture.store->writeStealthFromScreenShare(false);
    fixture.store->writeStealthFromScreenShare(true);
    fixture.store->writeStealthFromScreenShare(false);
    QCOMPARE(updates.count(), 0); // never inside the assignment
    QCOMPARE(writes.count(), 3);
    QTRY_COMPARE(updates.count(), 3);
    for (const auto &update : updates)
        QCOMPARE(update.at(0).toBool(), false);
}

// The setter keeps 0.1 as given, in memory and on disk. The limit applies at loading, so a store
// built over the same value reports 0.25.
void SettingsTest::opacityStoredAsAssigned()
{
    StoreFixture fixture;
    fixture.store->setWindowOpacity(0.1);
    QCOMPARE(fixture.store->windowOpacity(), 0.1);
    QCOMPARE(fixture.defaults.doubleValue("windowOpacity"), 0.1);
    StoreFixture reloaded({{"windowOpacity", 0.1}});
    QCOMPARE(reloaded.store->windowOpacity(), 0.25);
}

// An address that is empty, or consists only of slashes and spaces, resolves to the built-in one.
void SettingsTest::cloudWebAddress_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("trimmed") << "  https://app.example.org/ "
                             << "https://app.example.org";
    QTest::newRow("empty") << "" << CloudConfig::builtInWebURL();
    QTest::newRow("slashes only") << " // " << CloudConfig::builtInWebURL();
}

void SettingsTest::cloudWebAddress()
{
    QFETCH(QString, stored);
    QFETCH(QString, resolved);
    StoreFixture fixture({{"cloudWebURL", stored}});
    QCOMPARE(fixture.store->resolvedCloudWebURL(), resolved);
    // A loopback address is replaced when the address is resolved, so an assignment at run time is
    // covered without a restart.
    fixture.store->setCloudWebURL("http://localhost:8080/");
    QCOMPARE(fixture.store->resolvedCloudWebURL(), CloudConfig::builtInWebURL());
}

// A key is split at one colon into provider and model. The rows pin down where that split falls
// and which side is trimmed.
void SettingsTest::modelKeyParsing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("modelId");
    QTest::newRow("plain") << "gemini:gemini-2.5-flash" << true << "gemini"
                           << "gemini-2.5-flash";
    // The model side is trimmed, so "  claude-opus-4 \n" loses its spaces and line break. The
    // provider side is not, as the row with a leading space shows.
    QTest::newRow("spaces around model") << "claude:  claude-opus-4 \n"
                                         << true << "claude"
                                         << "claude-opus-4";
    // Only the first separator counts; later colons belong to the model id.
    QTest::newRow("colon inside model") << "openai:ft:gpt-4o:org" << true << "openai"
                                        << "ft:gpt-4o:org";
    // The second colon is not swallowed: it becomes the first character of the model id.
    QTest::newRow("double colon") << "openai::x" << true << "openai"
                                  << ":x";
    // An empty part before the first colon is skipped, so the split falls at the colon after
    // "gemini".
    QTest::newRow("leading colon skipped") << ":gemini:m" << true << "gemini"
                                           << "m";
    // Provider names are matched with their letter case.
    QTest::newRow("capital provider") << "Gemini:m" << false << ""
                                      << "";
    QTest::newRow("leading space provider") << " gemini:m" << false << ""
                                            << "";
    QTest::newRow("nothing after colon") << "gemini:" << false << ""
                                         << "";
    // The model is checked after trimming, so spaces alone count as no model.
    QTest::newRow("only spaces after colon") << "gemini:   " << false << ""
                                             << "";
    QTest::newRow("no colon") << "gemini" << false << ""
                              << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

void SettingsTest::modelKeyParsing()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QFETCH(QString, provider);
    QFETCH(QString, modelId);
    const auto choice = AIModelChoice::parse(key);
    QCOMPARE(choice.has_value(), valid);
    // Without a choice there is nothing to compare, and reading through an empty optional is
    // undefined.
    if (!valid) return;
    QCOMPARE(rawValue(choice->provider), provider);
    QCOMPARE(choice->modelId, modelId);
}

// The saved value is an optional because an absent address and an empty one are treated
// differently.
void SettingsTest::resolveBaseURL_data()
{
    QTest::addColumn<std::optional<QString>>("saved");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<bool>("migrated");
    const QStringList retired{"old-host.example", "127.0.0.1", "localhost"};
    QTest::newRow("no saved value") << std::optional<QString>() << "https://default" << false;
    // Only an absent value gives the default. An empty one was saved on purpose and is returned
    // unchanged.
    QTest::newRow("saved empty stays") << std::optional<QString>("") << "" << false;
    // Resolving does not tidy the address; trimming is the work of normalizedBaseURL().
    QTest::newRow("saved kept untrimmed") << std::optional<QString>(" https://mine/ ") << " https://mine/ " << false;
    QTest::newRow("retired host") << std::optional<QString>("https://api.old-host.example") << "https://default"
                                  << true;
    // A retired name is searched for in the whole address and not just in its host part, so a path
    // that contains it counts as well.
    QTest::newRow("loopback in path") << std::optional<QString>("https://proxy/localhost/x") << "https://default"
                                      << true;
    // The search respects letter case, so capitals do not match the retired name.
    QTest::newRow("case sensitive") << std::optional<QString>("http://LOCALHOST") << "http://LOCALHOST" << false;
}

void SettingsTest::resolveBaseURL()
{
    QFETCH(std::optional<QString>, saved);
    QFETCH(QString, resolved);
    QFETCH(bool, migrated);
    // The default and the retired names are passed in, which keeps the rows independent of the
    // built-in addresses.
    const auto result =
        CloudConfig::resolveBaseURL(saved, "https://default", {"old-host.example", "127.0.0.1", "localhost"});
    QCOMPARE(result.resolved, resolved);
    QCOMPARE(result.migrated, migrated);
}

void SettingsTest::normalizedBaseURL_data()
{
    // White space at both ends and then every closing slash are removed, leaving no trailing slash
    // to double up when a path is added.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("spaces and slashes") << "  https://a.example/api//  \n"
                                        << "https://a.example/api";
    QTest::newRow("only slashes") << " /// "
                                  << "";
    // Slashes inside the address are left alone, including doubled ones.
    QTest::newRow("inner kept") << "https://a//b"
                                << "https://a//b";
}

void SettingsTest::normalizedBaseURL()
{
    QFETCH(QString, address);
    QFETCH(QString, normalized);
    QCOMPARE(CloudConfig::normalizedBaseURL(address), normalized);
}

// Fixes the values that saved files depend on. Changing one of these texts or numbers would make
// existing settings unreadable.
void SettingsTest::rawValues()
{
    QCOMPARE(questionPauseSensitivity(1.5), QuestionPauseSensitivity::normal);
    // 1.25 has no pause value of its own. The conversion reports that, and the choice of a
    // fallback is left to the settings store.
    QVERIFY(!questionPauseSensitivity(1.25));
    QVERIFY(!cloudSpeedMode("Flash"));
    // The stored word is shorter than the enumerator's name.
    QCOMPARE(rawValue(AutoAssistFilter::automatic), "auto");
    QCOMPARE(rawValue(AnswerLengthPreference::brief), "short");
    QCOMPARE(shortName(AIProvider::openai), "OpenAI");
    // A development build pointed at the local stand-in keeps its loopback address.
    CloudConfig::overrideBuiltInAddresses("http://127.0.0.1:9999");
    // While a development address is set, loopback names leave the list of retired hosts;
    // otherwise that address would itself be replaced.
    QVERIFY(!CloudConfig::retiredBaseURLHosts().contains("localhost"));
    QCOMPARE(CloudConfig::resolveBaseURL(std::optional<QString>("http://127.0.0.1:9999")).migrated, false);
    // The override holds for the whole process, so it is taken back before other tests resolve
    // addresses.
    CloudConfig::overrideBuiltInAddresses(QString());
    // Skips the first six entries and checks that the two loopback names are back at the end of
    // the list.
    QCOMPARE(CloudConfig::retiredBaseURLHosts().mid(6), (QStringList{"127.0.0.1", "localhost"}));
}

void SettingsTest::answerPreferences_data()
{
    // This text stands in whenever the user's own preferences are blank.
    const QString rule = "Use natural, clear language. Adapt length and structure to the question; preserve accuracy "
                         "and completeness.";
    QTest::addColumn<QString>("base");
    QTest::addColumn<AnswerLengthPreference>("length");
    QTest::addColumn<QString>("expected");
    // Blank means empty after trimming, and the normal length adds no sentence of its own.
    QTest::newRow("blank normal") << "  \n " << AnswerLengthPreference::normal << rule;
    QTest::newRow("blank short") << "" << AnswerLengthPreference::brief
                                 << rule + " Prefer concise answers without omitting necessary details.";
    QTest::newRow("trimmed normal") << "\n\nBe direct.\n" << AnswerLengthPreference::normal << "Be direct.";
    // The sentence for the length is appended after a space, to the user's text here and to the
    // standard rule in the row for short answers.
    QTest::newRow("detailed")
        << "Be direct." << AnswerLengthPreference::detailed
        << "Be direct. Give a thorough answer with structure, examples, and trade-offs when helpful.";
}

void SettingsTest::answerPreferences()
{
    QFETCH(QString, base);
    QFETCH(AnswerLengthPreference, length);
    QFETCH(QString, expected);
    QCOMPARE(AssistPrompts::effectiveAnswerPreferences(base, length), expected);
}

// The rows come in near pairs, one that should count as a wish for fresh or searched information
// and one that only resembles it.
void SettingsTest::searchIntent_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("intent");
    QTest::newRow("empty") << "   " << false;
    QTest::newRow("look up, upper case") << "Look Up the syntax" << true;
    // The word needs something after it: at the end of a question it is just a name, while "google
    // the docs" is an instruction.
    QTest::newRow("google at end") << "what is google" << false;
    QTest::newRow("google with space") << "google the docs" << true;
    // "researcher" contains "search", so a plain substring test would accept it wrongly.
    QTest::newRow("researcher") << "the researcher said" << false;
    QTest::newRow("latest") << "what's the latest on kotlin" << true;
    // Up to three words may stand between "current" and "version". "stable react native" is three;
    // the next row has four and fails.
    QTest::newRow("current three words version") << "what is the current stable react native version" << true;
    QTest::newRow("current four words version") << "the current big stable react native version" << false;
    QTest::newRow("this week") << "anything this week" << true;
    // The test date lies in 2026. The year itself, the one before and the one after count, so 2025
    // and 2027 match and 2024 does not.
    QTest::newRow("current year") << "events in 2026, please" << true;
    QTest::newRow("year after") << "plans for 2027?" << true;
    QTest::newRow("year before") << "(2025)" << true;
    QTest::newRow("two years back") << "in 2024 we shipped" << false;
    // The digits 2026 occur inside 120265, but a year must stand on its own.
    QTest::newRow("year inside number") << "id 120265" << false;
    QTest::newRow("plain question") << "how do hooks work" << false;
}

void SettingsTest::searchIntent()
{
    QFETCH(QString, question);
    QFETCH(bool, intent);
    // A fixed date keeps the year rows right whatever the clock of the machine says.
    QCOMPARE(AnswerHumanizer::hasFreshnessOrSearchIntent(question, QDate(2026, 12, 17)), intent);
}

// There are two lists: the full catalogue of 15 presets and the three modes offered for selection.
// Order is checked as well as content.
void SettingsTest::modeCatalogue()
{
    const QList<AssistMode> catalogue = AssistMode::builtInPresets();
    QCOMPARE(catalogue.size(), 15);
    QCOMPARE(catalogue.at(3).name, "Coding Interview");
    QVERIFY(std::all_of(catalogue.begin(), catalogue.end(), [](const AssistMode &mode) { return mode.isBuiltIn; }));
    QVERIFY(catalogue.at(3).promptAddendum.contains("```language fence"));
    const QList<AssistMode> offered = AssistMode::selectablePresets();
    QCOMPARE(offered.size(), 3);
    QStringList names;
    for (const AssistMode &mode : offered) {
        names << mode.name;
        // The offered modes belong to no section, unlike catalogue entries such as the one
        // modeJson() takes.
        QVERIFY(!mode.section);
    }
    QCOMPARE(names, (QStringList{"Interview", "Coding", "Discussion"}));
    QVERIFY(offered.at(1).webSearchEnabled && offered.at(1).gitSearchEnabled);
}

// An id that is empty, absent or not on offer becomes the interview mode, while ids on offer pass
// unchanged.
void SettingsTest::selectableModeId_data()
{
    QTest::addColumn<std::optional<QString>>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("behavioral") << std::optional<QString>("behavioral") << "interview";
    QTest::newRow("empty") << std::optional<QString>("") << "interview";
    QTest::newRow("absent") << std::optional<QString>() << "interview";
    QTest::newRow("team_meet") << std::optional<QString>("team_meet") << "team_meet";
    QTest::newRow("coding") << std::optional<QString>("coding") << "coding";
}

void SettingsTest::selectableModeId()
{
    QFETCH(std::optional<QString>, id);
    QFETCH(QString, expected);
    QCOMPARE(AssistMode::selectableModeId(id), expected);
}

// Writes modes to JSON and reads them back, once with a section and once without.
void SettingsTest::modeJson()
{
    const AssistMode mode = AssistMode::selectablePresets().first();
    // An absent section is left out of the object altogether, and reading has to accept that.
    QVERIFY(!mode.toJson().contains("section"));
    QCOMPARE(AssistMode::fromJson(mode.toJson()), mode);
    const AssistMode withSection = AssistMode::builtInPresets().at(1);
    QCOMPARE(AssistMode::fromJson(withSection.toJson()), withSection);
    // Apart from the section, reading is strict: a missing field or one of the wrong type gives no
    // mode at all, not one filled with defaults.
    QJsonObject missing = mode.toJson();
    missing.remove("isBuiltIn");
    QVERIFY(!AssistMode::fromJson(missing));
    QJsonObject mistyped = mode.toJson();
    mistyped.insert("webSearchEnabled", "yes");
    QVERIFY(!AssistMode::fromJson(mistyped));
}

void SettingsTest::modeStoreStartsFromStoredId_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("activeId");
    QTest::addColumn<QString>("activeName");
    QTest::newRow("behavioral") << QVariant("behavioral") << "interview"
                                << "Interview";
    QTest::newRow("team_meet") << QVariant("team_meet") << "team_meet"
                               << "Discussion";
    QTest::newRow("absent") << QVariant() << "interview"
                            << "Interview";
    // A stored value that is not text is treated as if nothing were stored.
    QTest::newRow("not text") << QVariant(3) << "interview"
                              << "Interview";
}

void SettingsTest::modeStoreStartsFromStoredId()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, activeId);
    QFETCH(QString, activeName);
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    // Saved before the mode store is built, because the rule under test applies at its start.
    defaults.setValue("activeAssistModeId", stored);
    ModeStore modes(defaults);
    QCOMPARE(modes.activeModeId(), activeId);
    QCOMPARE(modes.activeMode().name, activeName);
    // The replacement id lives only in memory. The saved id stays until the user picks a mode.
    QCOMPARE(defaults.value("activeAssistModeId"), stored); // not written back
}

// Selecting a mode saves its id at once, while the status text follows through the event loop.
void SettingsTest::modeStoreSetActive()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    ModeStore modes(defaults);
    QSignalSpy status(&modes, &ModeStore::statusLineRequested);
    modes.setActive("coding");
    QCOMPARE(defaults.stringValue("activeAssistModeId"), "coding");
    QCOMPARE(status.count(), 0); // queued after the call
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), QString::fromUtf8("Mode: Coding — ready for Assist"));

    // An unknown id is ignored completely: no change of mode and no status text.
    modes.setActive("no_such_mode");
    QCOMPARE(modes.activeModeId(), "coding");
    // Gives a queued signal time to arrive, without which an unchanged count would say nothing.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(status.count(), 1);
}

// A session mode lies over the saved one. While it is set, choosing a mode changes the session
// alone; clearing it brings the saved mode back.
void SettingsTest::modeStoreSessionMode()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    defaults.setValue("activeAssistModeId", "coding");
    ModeStore modes(defaults);
    modes.setSessionModeID(QStringLiteral("interview"));
    modes.setActive("team_meet");
    QCOMPARE(modes.sessionModeID(), "team_meet");
    // The choice made during the session must not leak into the saved setting.
    QCOMPARE(defaults.stringValue("activeAssistModeId"), "coding");
    QCOMPARE(modes.activeMode().id, "team_meet");
    modes.setSessionModeID(std::nullopt);
    QCOMPARE(modes.activeMode().id, "coding");
}

// Custom modes and research overrides can be looked up by id but do not take part in the active
// mode. The second half feeds damaged data to a new store.
void SettingsTest::modeStoreCustomModesAndOverrides()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    AssistMode own{"my_mode", "Mine", "star", std::nullopt, "d", "p", true, false, false};
    defaults.setValue("customAssistModes", AssistMode::listToJson({own}));
    // Switches both kinds of search off for a built-in mode that normally has them on.
    defaults.setValue("assistModeResearchOverrides",
                      QByteArray(R"({"coding":{"webSearchEnabled":false,"gitSearchEnabled":false}})"));
    ModeStore modes(defaults);
    QCOMPARE(modes.mode("my_mode"), own);
    const auto coding = modes.mode("coding");
    QVERIFY(coding && !coding->webSearchEnabled && !coding->gitSearchEnabled);
    modes.setActive("my_mode");
    // The id of a custom mode is accepted and saved, yet the active mode falls back to the
    // interview mode, so the two can differ.
    QCOMPARE(defaults.stringValue("activeAssistModeId"), "my_mode");
    QCOMPARE(modes.activeMode().name, "Interview"); // only the offered modes can be active
    modes.setActive("coding");
    QVERIFY(modes.activeMode().webSearchEnabled); // overrides are not applied to the active mode

    // One entry without a required field spoils the whole list: the valid mode next to it is
    // dropped as well.
    QJsonObject broken = own.toJson();
    broken.remove("isBuiltIn");
    defaults.setValue("customAssistModes", QJsonDocument(QJsonArray({own.toJson(), broken})).toJson());
    defaults.setValue("assistModeResearchOverrides", QStringLiteral("not data"));
    ModeStore damaged(defaults);
    QVERIFY(damaged.customModes().isEmpty());
    // Overrides that cannot be read are ignored, so the built-in value of true shows again.
    QVERIFY(damaged.mode("coding")->webSearchEnabled);
}

// Reads an index that is missing, valid and damaged, in that order. A new store is built for each,
// after the file has been written.
void SettingsTest::modeFileIndex()
{
    TestEnvironment environment;
    const QString folder = environment.dataHome() + "/Quillet/ModeFiles";
    // Neither the folder nor the index exists yet, which simply means that there are no files.
    ModeFileStore empty(folder);
    QVERIFY(empty.files("coding").isEmpty());

    // The second entry names a file that is not created, to separate being listed from being found
    // on disk.
    writeFile(folder + "/mode-files-index.json", R"({"coding":[
        {"id":"6F1C2B1E-93AB-4C7D-8E2F-0A1B2C3D4E5F","name":"Notes.pdf","storedFilename":"a.pdf","addedAt":788918400},
        {"id":"7F1C2B1E-93AB-4C7D-8E2F-0A1B2C3D4E5F","name":"Gone.txt","storedFilename":"gone.txt","addedAt":1}]})");
    writeFile(folder + "/coding/a.pdf", "%PDF");
    ModeFileStore store(folder);
    const QList<ModeFileAttachment> files = store.files("coding");
    QCOMPARE(files.size(), 2);
    // The number counts seconds from the start of 2001 in UTC: 788918400 / 86400 = 9131 days,
    // which is 25 years with 6 leap days. Counting from 1970 would land in 1995.
    QCOMPARE(files.first().addedAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    // The path is the library folder, then the mode id, then the stored file name. The display
    // name plays no part in it.
    QCOMPARE(store.resolvedPath("coding", files.at(0)), folder + "/coding/a.pdf");
    // The entry stays in the list, but without a file on disk there is no path to give.
    QVERIFY(!store.resolvedPath("coding", files.at(1)));

    // This entry lacks its time, and that makes the whole index count as empty.
    writeFile(folder + "/mode-files-index.json",
              R"({"coding":[{"id":"6F1C2B1E-93AB-4C7D-8E2F-0A1B2C3D4E5F","name":"x","storedFilename":"a.pdf"}]})");
    QVERIFY(ModeFileStore(folder).filesByMode().isEmpty());
}

void SettingsTest::modeFileIndexThatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    // One row for each kind of thing the helper can put in the file's place.
    for (const QString &kind : NotAFile::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// The store is made at start: a pipe where its index belongs is never opened (its open would wait for good), and
// stays; no mode has files.
void SettingsTest::modeFileIndexThatIsNotAFile()
{
    QFETCH(QString, kind);
    TestEnvironment environment;
    const QString folder = environment.dataHome() + "/Quillet/ModeFiles";
    QVERIFY(QDir().mkpath(folder));
    const QString index = folder + "/mode-files-index.json";
    // The result is kept until the end of the test, since the watch below uses its pipe.
    const auto made = NotAFile::make(kind, index);
    QVERIFY(made);
    // Noted before the store is built, to show afterwards that the store neither replaced nor
    // removed what it found.
    const mode_t type = NotAFile::typeAt(index);
    // The watch has to start before the store does, or an open during construction would go
    // unnoticed.
    NotAFile::PipeWatch watch(made->pipe);
    ModeFileStore store(folder);
    QVERIFY(store.filesByMode().isEmpty());
    QVERIFY(!watch.opened());
    QCOMPARE(NotAFile::typeAt(index), type);
}

// Each row tries to reach a place outside the mode's own folder, through the mode id or through
// the stored file name.
void SettingsTest::modeFilePathsStayInLibrary_data()
{
    QTest::addColumn<QString>("modeId");
    QTest::addColumn<QString>("storedFilename");
    QTest::newRow("parent mode id") << ".."
                                    << "secret.txt";
    QTest::newRow("separator in mode id") << "coding/../.."
                                          << "secret.txt";
    QTest::newRow("parent file name") << "coding"
                                      << "..";
    QTest::newRow("separator in file name") << "coding"
                                            << "../../secret.txt";
    QTest::newRow("absolute file name") << "coding"
                                        << "/etc/passwd";
}

// The store has to refuse such a path even when something exists at its end, so the targets are
// really created.
void SettingsTest::modeFilePathsStayInLibrary()
{
    QFETCH(QString, modeId);
    QFETCH(QString, storedFilename);
    TestEnvironment environment;
    const QString folder = environment.dataHome() + "/Quillet/ModeFiles";
    // The first two rows and the one with "../../secret.txt" all lead to this file. If it did not
    // exist, the lookup could fail for that reason and the test would prove nothing.
    writeFile(environment.dataHome() + "/Quillet/secret.txt", "secret");
    // Creates the mode's folder, so that paths leading through it and out again can be followed.
    writeFile(folder + "/coding/x", "x");
    ModeFileStore store(folder);
    QVERIFY(!store.resolvedPath(modeId, {QUuid::createUuid(), "n", storedFilename, QDateTime::currentDateTimeUtc()}));
}

struct KeychainFixture {
    // A keychain over the fake secret store and private defaults, with no settings store that
    // could add writes of its own. As above, the order of the members is the order in which they
    // depend on each other.
    TestEnvironment environment;
    UserDefaults defaults{environment.configHome() + "/defaults.json"};
    FakeSecretStore store;
    KeychainStorage keychain{store, defaults};
};

// Spaces and line breaks around a pasted key are removed before saving. A blank key is refused and
// leaves the earlier one in place.
void SettingsTest::keychainSaveTrims()
{
    KeychainFixture f;
    QVERIFY(f.keychain.save("  tvly-key\n", "tavily_api_key"));
    QCOMPARE(f.store.items_.value({KeychainStorage::secretsService, "tavily_api_key"}), "tvly-key");
    QVERIFY(!f.keychain.save("   ", "tavily_api_key"));
    QCOMPARE(f.keychain.load("tavily_api_key"), "tvly-key");
}

// Reading a key that exists only under the older service name moves it: it is copied to the
// current name, and the old item is removed only after the copy has succeeded.
void SettingsTest::keychainLoadMovesOldestLayout()
{
    KeychainFixture f;
    f.store.items_.insert({KeychainStorage::legacySecretsService, "github_token"}, "ghp_old");
    QCOMPARE(f.keychain.load("github_token"), "ghp_old");
    QCOMPARE(f.store.items_.value({KeychainStorage::secretsService, "github_token"}), "ghp_old");
    QVERIFY(!f.store.items_.contains({KeychainStorage::legacySecretsService, "github_token"}));

    // A copy that cannot be written leaves the old item where it is and gives nothing.
    f.store.items_.insert({KeychainStorage::legacySecretsService, "openai_api_key"}, "sk-old");
    // Makes just this one write fail; the old item itself can still be read.
    f.store.failWrites.insert({KeychainStorage::secretsService, "openai_api_key"});
    QVERIFY(!f.keychain.load("openai_api_key"));
    QCOMPARE(f.store.items_.value({KeychainStorage::legacySecretsService, "openai_api_key"}), "sk-old");
}

// Follows a session from the first sign-in to signing out. The device id belongs to the device and
// not to the login, so it outlives the token.
void SettingsTest::keychainSessionLifecycle()
{
    KeychainFixture f;
    // A token that is blank after trimming does not make a session.
    QVERIFY(!f.keychain.saveSession(" \n", "DEVICE"));
    // There is no record yet, so this call creates one, together with a new device id.
    QVERIFY(f.keychain.updateRefreshToken(" rt-1 "));
    const auto session = f.keychain.loadSession();
    QVERIFY(session);
    QCOMPARE(session->refreshToken, "rt-1");
    QCOMPARE(session->version, 2);
    const QString device = session->deviceId;
    // The id has the text form of a UUID, 32 hex digits and 4 hyphens, in capitals.
    QCOMPARE(device.size(), 36);
    QCOMPARE(device, device.toUpper());

    // Signing out empties the token but keeps the record for the sake of the device id.
    // loadSession() then gives nothing while loadRecord() still answers.
    f.keychain.clearSession();
    QVERIFY(!f.keychain.loadSession());
    QCOMPARE(f.keychain.loadRecord()->refreshToken, QString());
    QCOMPARE(f.keychain.sessionReadState(), KeychainStorage::SessionReadState::absent);
    QCOMPARE(f.keychain.deviceID(), device);

    // An empty stored device id is kept rather than replaced.
    f.store.items_.insert({KeychainStorage::sessionService, KeychainStorage::sessionAccount},
                          KeychainStorage::Session{2, "rt", ""}.encode());
    QVERIFY(f.keychain.updateRefreshToken("rt-2"));
    QCOMPARE(f.keychain.loadRecord()->deviceId, QString());
    // This record has no device id worth keeping, so clearing it removes the item entirely.
    f.keychain.clearSession();
    QVERIFY(!f.store.items_.contains({KeychainStorage::sessionService, KeychainStorage::sessionAccount}));
}

// If a new device id cannot be saved, the same object keeps giving it from memory. A fresh id on
// each call would make one device look like many.
void SettingsTest::keychainDeviceIdStableWhenWriteFails()
{
    KeychainFixture f;
    f.store.failWrites.insert({KeychainStorage::sessionService, KeychainStorage::sessionAccount});
    const QString first = f.keychain.deviceID();
    QCOMPARE(f.keychain.deviceID(), first);
    f.store.failWrites.clear();
    // With writes working again, this call also saves the id it had been holding.
    QCOMPARE(f.keychain.deviceID(), first); // now stored
    QCOMPARE(f.keychain.loadRecord()->deviceId, first);
    // Saving the id alone creates a record with an empty token, so the device still counts as
    // signed out.
    QCOMPARE(f.keychain.loadRecord()->refreshToken, QString());
}

void SettingsTest::keychainSessionReadState_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("locked");
    // The states travel through the table as plain integers and are compared that way.
    QTest::addColumn<int>("state");
    using S = KeychainStorage::SessionReadState;
    // A missing item and a locked store both yield no data but are told apart: only the first
    // means that nobody is signed in.
    QTest::newRow("no item") << QByteArray() << false << int(S::absent);
    QTest::newRow("locked store") << QByteArray() << true << int(S::readFailed);
    QTest::newRow("present") << KeychainStorage::Session{2, "rt", "D"}.encode() << false << int(S::present);
    // A record that decodes but has an empty token counts as signed out.
    QTest::newRow("signed out") << KeychainStorage::Session{2, "", "D"}.encode() << false << int(S::absent);
    // The record lacks its other fields and cannot be decoded. That counts as no session and not
    // as a failed read.
    QTest::newRow("undecodable") << QByteArray("{\"refreshToken\":\"rt\"}") << false << int(S::absent);
}

void SettingsTest::keychainSessionReadState()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, locked);
    QFETCH(int, state);
    KeychainFixture f;
    // An empty column means that there is no item, which differs from an item with empty content.
    if (!stored.isEmpty())
        f.store.items_.insert({KeychainStorage::sessionService, KeychainStorage::sessionAccount}, stored);
    f.store.locked = locked;
    QCOMPARE(int(f.keychain.sessionReadState()), state);
}

// A key is accepted only if it decodes from Base64 to exactly 32 bytes, so 31 and 33 both fail.
// The lock column shows that the store is unlocked when needed.
void SettingsTest::keychainRecoverStorageKey_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("recovered");
    QTest::newRow("32 bytes") << QByteArray(32, 'k').toBase64() << false << true;
    QTest::newRow("32 bytes behind a lock") << QByteArray(32, 'k').toBase64() << true << true;
    QTest::newRow("31 bytes") << QByteArray(31, 'k').toBase64() << true << false;
    QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64() << false << false;
    QTest::newRow("not base64") << QByteArray("!!not base64!!") << true << false;
    QTest::newRow("nothing") << QByteArray() << true << false;
}

void SettingsTest::keychainRecoverStorageKey()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, locked);
    QFETCH(bool, recovered);
    KeychainFixture f;
    if (!stored.isEmpty())
        f.store.items_.insert({KeychainStorage::secretsService, KeychainStorage::interviewStorageKeyAccount}, stored);
    // Locked only after the item is in place, so what the keychain meets is an existing key behind
    // a lock.
    f.store.locked = locked;
    QCOMPARE(QCoro::waitFor(f.keychain.recoverInterviewStorageKey()), recovered);
    // Unlocking may ask the user for a password, so it is done once for a locked store and not at
    // all for an open one.
    QCOMPARE(f.store.unlockCalls, locked ? 1 : 0);
}

// The marker column tells whether the move counts as finished, which is also so when there was
// nothing to move.
void SettingsTest::keychainLegacySession_data()
{
    QTest::addColumn<QByteArray>("legacyToken");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("markerSet");
    using O = KeychainStorage::MigrationOutcome;
    QTest::newRow("nothing to move") << QByteArray() << false << int(O::notNeeded) << true;
    QTest::newRow("moved") << QByteArray("legacy-rt") << false << int(O::migrated) << true;
    // The locked store would have to ask the user. The move gives up instead, requires a new
    // sign-in and leaves the marker unset.
    QTest::newRow("would prompt") << QByteArray("legacy-rt") << true << int(O::requiresSignIn) << false;
}

void SettingsTest::keychainLegacySession()
{
    QFETCH(QByteArray, legacyToken);
    QFETCH(bool, locked);
    QFETCH(int, outcome);
    QFETCH(bool, markerSet);
    KeychainFixture f;
    if (!legacyToken.isEmpty()) {
        f.store.items_.insert({KeychainStorage::legacySecretsService, "cloud_refresh_token"}, legacyToken);
        // The old layout kept token and device id as two items; the move joins them in one session
        // record.
        f.store.items_.insert({KeychainStorage::legacySecretsService, "cloud_device_id"}, "LEGACY-DEVICE");
    }
    f.store.locked = locked;
    QCOMPARE(int(f.keychain.migrateLegacySessionIfNeeded()), outcome);
    QCOMPARE(f.defaults.plainBool("com.quillet.app.session.v2.migrated"), markerSet);
    // Unlocked again so that the checks below can read the record.
    f.store.locked = false;
    if (outcome == int(KeychainStorage::MigrationOutcome::migrated)) {
        QCOMPARE(f.keychain.loadSession()->deviceId, "LEGACY-DEVICE");
        // Moving does not finish the clean-up of the old items. This flag leaves that to
        // purgeLegacyItemsIfPending().
        QVERIFY(f.defaults.plainBool("com.quillet.app.session.v2.legacyCleanupPending"));
        // With the marker set, another call has nothing left to do.
        QCOMPARE(int(f.keychain.migrateLegacySessionIfNeeded()), int(KeychainStorage::MigrationOutcome::notNeeded));
    }
}

void SettingsTest::keychainPurgeTriesOnce()
{
    KeychainFixture f;
    f.defaults.setValue("com.quillet.app.session.v2.legacyCleanupPending", true);
    for (const char *account : {"cloud_access_token", "cloud_refresh_token", "refresh_token"})
        f.store.items_.insert({KeychainStorage::legacySecretsService, account}, "x");
    // The middle of the three removals fails, which shows that the one after it is still
    // attempted.
    f.store.failRemoves.insert({KeychainStorage::legacySecretsService, "cloud_refresh_token"});
    f.keychain.purgeLegacyItemsIfPending();
    QVERIFY(!f.store.items_.contains({KeychainStorage::legacySecretsService, "cloud_access_token"}));
    QVERIFY(!f.store.items_.contains({KeychainStorage::legacySecretsService, "refresh_token"}));
    // One item is still there, so the clean-up stays marked as pending.
    QVERIFY(f.defaults.plainBool("com.quillet.app.session.v2.legacyCleanupPending"));
    f.store.failRemoves.clear();
    f.keychain.purgeLegacyItemsIfPending(); // attempted once already: never again
    // The item could be removed now, but the same keychain object does not try a second time.
    QVERIFY(f.store.items_.contains({KeychainStorage::legacySecretsService, "cloud_refresh_token"}));
}

// Keys once kept in the defaults file move to the secret store at the first lookup. That one
// lookup handles every listed key, not just the one asked for, and then marks the move as done.
void SettingsTest::serviceKeysLeaveDefaults()
{
    KeychainFixture f;
    APIKeysStorage keys(f.keychain, f.defaults);
    f.defaults.setValue("com.quillet.apikey.tavily_api_key", "tvly-123\n");
    // A blank entry holds nothing worth moving, so it is simply removed.
    f.defaults.setValue("com.quillet.apikey.gemini_api_key", "   ");
    QCOMPARE(keys.load("tavily_api_key"), "tvly-123");
    QVERIFY(!f.defaults.contains("com.quillet.apikey.tavily_api_key"));
    QVERIFY(!f.defaults.contains("com.quillet.apikey.gemini_api_key"));
    QVERIFY(f.defaults.plainBool("com.quillet.apikeys.migratedToKeychain"));
    // Added after the move was marked as done, so the lookup neither finds this key nor takes it
    // out of the defaults.
    f.defaults.setValue("com.quillet.apikey.github_token", "late");
    QVERIFY(!keys.load("github_token"));
    QVERIFY(f.defaults.contains("com.quillet.apikey.github_token"));

    // A key that cannot be moved stays where it was and is tried again at the next lookup.
    KeychainFixture g;
    // A second fixture is needed because the first one has already marked its move as done.
    APIKeysStorage retrying(g.keychain, g.defaults);
    g.defaults.setValue("com.quillet.apikey.openai_api_key", "sk-1");
    // A locked store cannot take the key. The lookup finds nothing, and the only copy must stay in
    // the defaults.
    g.store.locked = true;
    QVERIFY(!retrying.load("openai_api_key"));
    QCOMPARE(g.defaults.stringValue("com.quillet.apikey.openai_api_key"), "sk-1");
    g.store.locked = false;
    // The next lookup moves the key and returns it, and only then does it leave the defaults.
    QCOMPARE(retrying.load("openai_api_key"), "sk-1");
    QVERIFY(!g.defaults.contains("com.quillet.apikey.openai_api_key"));
}

// No window is opened here, so a core application is enough. Its event loop still delivers the
// queued signals and finishes the awaited tasks.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
