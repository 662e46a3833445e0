/*
 * Holds the user's settings in memory and mirrors them to the defaults. Construction runs in a
 * fixed order: old entries are cleaned up, every value is loaded with its own fallback, and
 * missing model preferences are then filled in. Later changes go through the setters, which update
 * the member, send the signal and write the key, apart from two pending navigation values that
 * stay in memory. Some setters do more: they force a value, carry it over to a second setting or
 * queue a signal. Setting the primary model key also brings the provider and that provider's model
 * name into line.
 */
#include "settings/SettingsStore.h"

#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QTimer>

using namespace SettingValues;

namespace {

// Points to the first store built and doesn't own it; cleared when that store is destroyed.
SettingsStore *sharedStore = nullptr;

// Gives lists that act as sets one fixed form: "b", "a", "b" becomes "a", "b". The argument is a
// copy, so the caller's list is untouched.
QStringList sortedUnique(QStringList values)
{
    values.sort();
    values.removeDuplicates();
    return values;
}

} // namespace

// Used when no chain is stored. Entries have the "provider:model" form that AIModelChoice::parse()
// reads. The order here is not kept: setFallbackChainEnabledKeys() sorts the keys, which puts the
// claude ones first.
const QStringList SettingsStore::defaultFallbackChain = {QStringLiteral("gemini:gemini-2.5-flash"),
                                                         QStringLiteral("openai:gpt-4o-mini"),
                                                         QStringLiteral("claude:claude-3-5-haiku-20241022"),
                                                         QStringLiteral("gemini:gemini-2.5-pro"),
                                                         QStringLiteral("openai:gpt-4o"),
                                                         QStringLiteral("claude:claude-sonnet-4-20250514"),
                                                         QStringLiteral("openai:gpt-4.1-mini"),
                                                         QStringLiteral("claude:claude-opus-4-20250514")};
// These three addresses carry no trailing slash, the same form load() gives to a stored address.
const QString SettingsStore::defaultWebSearchBaseURL = QStringLiteral("https://api.tavily.com");
const QString SettingsStore::defaultInstantAnswerBaseURL = QStringLiteral("https://api.duckduckgo.com");
const QString SettingsStore::defaultCodeSearchBaseURL = QStringLiteral("https://api.github.com");

// Both arguments are kept by reference and must outlive the store. Live transcription and easy
// mode get their starting value in the list below, as load() doesn't read them.
SettingsStore::SettingsStore(UserDefaults &defaults, APIKeysStorage &apiKeys, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_apiKeys(apiKeys)
    , m_captureSystemAudio(true)
    , m_useCloudAssist(true)
    , m_liveTranscriptionEnabled(true)
    , m_easyMode(true)
{
    // While this is set, setStealthFromScreenShare() queues no window update.
    m_isHydratingFromDefaults = true;
    // Must come before load(): a stored "ollama" provider is already "gemini" when it is read, and
    // a primary key for it is already gone, so load() derives a new one.
    migrateLegacyOllamaDefaults(m_defaults);
    load();
    // Must come after load(), because it builds the key from the loaded provider and model name.
    // It uses the setters, so signals are sent, but no outside code can have connected yet.
    migrateModelPreferencesIfNeeded();
    m_isHydratingFromDefaults = false;
    if (!sharedStore) sharedStore = this;
}

SettingsStore::~SettingsStore()
{
    if (sharedStore == this) sharedStore = nullptr;
}

SettingsStore *SettingsStore::shared()
{
    return sharedStore;
}

// The store must already exist when the engine asks for the singleton; until then this gives null.
// C++ ownership stops the engine from deleting it.
SettingsStore *SettingsStore::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(sharedStore, QJSEngine::CppOwnership);
    return sharedStore;
}

void SettingsStore::write(const QString &key, const QVariant &value)
{
    m_defaults.setValue(key, value);
}

// Reads every key once, in this order, with each setting's load rule. No change handler runs here.
void SettingsStore::load()
{
    UserDefaults &d = m_defaults;
    // Missing text and unknown text take the same path: neither matches a provider, so both end as
    // gemini.
    m_provider = aiProvider(d.stringValue("provider").value_or(QString())).value_or(AIProvider::gemini);

    const auto storedProviderMode = d.stringValue("assistProviderMode");
    m_assistProviderMode =
        SettingValues::assistProviderMode(storedProviderMode.value_or(QString())).value_or(AssistProviderMode::single);
    // A stored "multi" is turned into "single" both in memory and in the defaults, so it doesn't
    // outlast a start. "fallback" is kept.
    if (m_assistProviderMode == AssistProviderMode::multi) {
        m_assistProviderMode = AssistProviderMode::single;
        d.setValue("assistProviderMode", rawValue(AssistProviderMode::single));
    }

    QStringList providers;
    // Names that match no provider are dropped from memory only; the stored list is left alone.
    for (const QString &raw : d.stringListValue("multiProviderEnabled").value_or(QStringList()))
        if (aiProvider(raw)) providers.append(raw);
    m_multiProviderEnabled = sortedUnique(providers);

    m_geminiModel = d.stringValue("geminiModel").value_or(QStringLiteral("gemini-2.5-flash"));
    // This replacement is also in memory only, so the same check is needed at every start.
    if (m_geminiModel == QLatin1String("gemini-2.0-flash")) m_geminiModel = QStringLiteral("gemini-2.5-flash");
    m_openAIModel = d.stringValue("openAIModel").value_or(QStringLiteral("gpt-4o"));
    m_claudeModel = d.stringValue("claudeModel").value_or(QStringLiteral("claude-sonnet-4-20250514"));
    m_autoSwitchOnRateLimit = d.boolValue("autoSwitchOnRateLimit").value_or(true);
    m_fallbackChainEnabledKeys = sortedUnique(d.stringListValue("fallbackChainEnabledKeys").value_or(QStringList()));
    // Needs the provider and all three model names from above. With nothing stored it gives
    // "gemini:gemini-2.5-flash".
    m_primaryModelKey = d.stringValue("primaryModelKey").value_or(rawValue(m_provider) + ':' + modelName(m_provider));

    // Whatever was stored, system audio capture starts on and deep analysis starts off; the
    // latter's key is removed altogether.
    m_captureSystemAudio = true;
    d.setValue("captureSystemAudio", true);
    m_deepAnalysisEnabled = false;
    d.remove("deepAnalysisEnabled");

    // Not written back: a later assignment stores exactly what was assigned.
    m_windowOpacity = std::clamp(d.doubleValue("windowOpacity").value_or(0.9), 0.25, 0.95);
    m_showTooltips = d.boolValue("showTooltips").value_or(true);
    m_overlayCollapsed = d.boolValue("overlayCollapsed").value_or(false);
    // When this marker is set, mini mode is stored as off before it is read below. Removing the
    // marker makes the reset happen once, so a later choice of mini mode is kept.
    if (d.plainBool("overlayMiniForSettings")) {
        d.setValue("overlayMiniMode", false);
        d.remove("overlayMiniForSettings");
    }
    m_overlayMiniMode = d.boolValue("overlayMiniMode").value_or(false);
    m_overlayChatHeight = d.doubleValue("overlayChatHeightV2").value_or(200);
    m_overlayWidth = d.doubleValue("overlayPreferredWidthV2").value_or(420);
    m_stealthFromScreenShare = d.boolValue("stealthFromScreenShare").value_or(true);
    m_smartMode = d.boolValue("smartMode").value_or(true);
    m_usesScreen = d.boolValue("usesScreen").value_or(true);
    // A missing or unknown scope becomes the full display.
    m_screenCaptureScope = ScreenCaptureScopes::fromRawValue(d.stringValue("screenCaptureScope").value_or(QString()))
                               .value_or(ScreenCaptureScope::fullDisplay);
    // Cleared at every start, so turning screen watching on lasts for the current run only.
    m_screenWatchEnabled = false;
    d.setValue("screenWatchEnabled", false);
    m_useKnowledgeBase = d.boolValue("useKnowledgeBase").value_or(true);
    // The opt-in is set only together with the switch the user sees ("Use my documents first"), which shows
    // useKnowledgeBase: until that switch is first turned, the opt-in is what the switch shows, so that On
    // means On. Once turned, both are stored and read as they are (memory only, not written back).
    m_knowledgeAnswersOptedIn =
        d.contains("knowledgeAnswersOptedIn") ? d.plainBool("knowledgeAnswersOptedIn") : m_useKnowledgeBase;
    m_prioritizeResumeInAnswers = d.boolValue("prioritizeResumeInAnswers").value_or(true);
    m_answerPreferences = d.stringValue("answerPreferences").value_or(QString());
    m_semanticSearchEnabled = d.boolValue("semanticSearchEnabled").value_or(true);
    m_useCloudAssist = true;

    // Only a retired address is written back. With nothing saved, the built-in address is used in
    // memory and the key stays absent, so the next start takes whatever address is built in then.
    const CloudConfig::Resolution base = CloudConfig::resolveBaseURL(d.stringValue("cloudBaseURL"));
    m_cloudBaseURL = base.resolved;
    if (base.migrated) d.setValue("cloudBaseURL", m_cloudBaseURL);
    m_cloudWebURL = d.stringValue("cloudWebURL").value_or(QString());
    for (const QString &fragment : CloudConfig::retiredBaseURLHosts()) {
        // A retired web address is blanked, not replaced, because resolvedCloudWebURL() supplies
        // the built-in page for a blank one. One match settles it, so the loop ends there.
        if (!m_cloudWebURL.contains(fragment)) continue;
        m_cloudWebURL.clear();
        d.setValue("cloudWebURL", QString());
        break;
    }

    m_useCloudKnowledge = d.boolValue("useCloudKnowledge").value_or(true);
    m_useCloudSummaryOnExport = d.boolValue("useCloudSummaryOnExport").value_or(true);
    m_liveMeetingNotes = d.boolValue("liveMeetingNotes").value_or(true);
    m_customSTTWords = d.stringListValue("customSTTWords").value_or(QStringList());
    m_useServerPromptLayer = d.boolValue("useServerPromptLayer").value_or(true);
    m_showPerformanceDetails = d.boolValue("showPerformanceDetails").value_or(false);
    m_hasCompletedOnboarding = d.boolValue("hasCompletedOnboarding").value_or(false);
    m_recordingConsentAcknowledged = d.boolValue("recordingConsentAcknowledged").value_or(false);
    m_permissionOnboardingCompletedVersion = int(d.plainInteger("permissionOnboardingCompletedVersion"));
    m_permissionOnboardingSeenVersion = int(d.plainInteger("permissionOnboardingSeenVersion"));
    m_screenRecordingPromptShown = d.plainBool("screenRecordingPromptShown");
    m_accessibilityPromptShown = d.plainBool("accessibilityPromptShown");
    m_autoAssistOnQuestions = d.boolValue("autoAssistOnQuestions").value_or(false);
    // Without a valid stored filter, autoAssistOnQuestions decides: true gives automatic, false
    // gives off. It therefore has to be read first.
    m_autoAssistFilter = SettingValues::autoAssistFilter(d.stringValue("autoAssistFilter").value_or(QString()))
                             .value_or(m_autoAssistOnQuestions ? AutoAssistFilter::automatic : AutoAssistFilter::off);
    m_answerLengthPreference =
        SettingValues::answerLengthPreference(d.stringValue("answerLengthPreference").value_or(QString()))
            .value_or(AnswerLengthPreference::normal);
    // Not read from the defaults; every run starts with it off.
    m_autoDrainQueue = false;
    m_cloudSpeedMode = SettingValues::cloudSpeedMode(d.stringValue("cloudSpeedMode").value_or(QString()))
                           .value_or(CloudSpeedMode::flash);
    // Only exactly 1.0, 1.5 or 2.0 is accepted; any other number becomes normal.
    m_questionPauseSensitivity = SettingValues::questionPauseSensitivity(d.plainDouble("questionPauseSensitivity"))
                                     .value_or(QuestionPauseSensitivity::normal);
    m_hasSeenAssistOutlineTip = d.plainBool("hasSeenAssistOutlineTip");
    // A blank address means the built-in one; not written back.
    const auto searchAddress = [&d](const char *key, const QString &builtIn) {
        // Normalising before the test means that text made up only of spaces and slashes also
        // counts as blank.
        const QString stored = CloudConfig::normalizedBaseURL(d.stringValue(QLatin1String(key)).value_or(QString()));
        return stored.isEmpty() ? builtIn : stored;
    };
    m_webSearchBaseURL = searchAddress("webSearchBaseURL", defaultWebSearchBaseURL);
    m_instantAnswerBaseURL = searchAddress("instantAnswerBaseURL", defaultInstantAnswerBaseURL);
    m_codeSearchBaseURL = searchAddress("codeSearchBaseURL", defaultCodeSearchBaseURL);
}

// Works on the defaults, not on members, because it runs before anything is loaded. Running it
// again is harmless: the removed keys stay gone, and the other steps act only on values that still
// name ollama.
void SettingsStore::migrateLegacyOllamaDefaults(UserDefaults &defaults)
{
    for (const char *key : {"ollamaModel", "ollamaURL", "ollamaEmbedModel", "embeddingMode"})
        defaults.remove(QString::fromLatin1(key));
    if (const auto provider = defaults.stringValue("provider"); provider && *provider == QLatin1String("ollama"))
        defaults.setValue("provider", rawValue(AIProvider::gemini));
    // The key is removed and not rewritten, so that load() can build one from the current provider
    // and its model.
    if (const auto key = defaults.stringValue("primaryModelKey"); key && key->startsWith(QLatin1String("ollama:")))
        defaults.remove("primaryModelKey");
    if (const auto chain = defaults.stringListValue("fallbackChainEnabledKeys")) {
        QStringList pruned = prunedFallbackChainKeys(*chain);
        // Written only when something was dropped. A chain of "ollama:x" and "gemini:y" shrinks
        // from 2 to 1 and is stored as "gemini:y"; a chain without such keys is left exactly as it
        // was.
        if (pruned.size() < chain->size()) {
            pruned.sort();
            defaults.setValue("fallbackChainEnabledKeys", pruned);
        }
    }
}

// Keeps the order and any duplicates, so a smaller size means that an ollama key was removed; the
// caller relies on this.
QStringList SettingsStore::prunedFallbackChainKeys(const QStringList &keys)
{
    QStringList pruned;
    for (const QString &key : keys)
        if (!key.startsWith(QLatin1String("ollama:"))) pruned.append(key);
    return pruned;
}

// Looks at the stored values and not at the members, because load() fills in the primary key
// member even when nothing is stored. Going through the setters is what saves the defaults.
void SettingsStore::migrateModelPreferencesIfNeeded()
{
    if (!m_defaults.stringValue("primaryModelKey"))
        setPrimaryModelKey(rawValue(m_provider) + ':' + modelName(m_provider));
    if (!m_defaults.stringListValue("fallbackChainEnabledKeys")) setFallbackChainEnabledKeys(defaultFallbackChain);
}

// Touches the defaults only: no member changes and no signal is sent.
void SettingsStore::ensureListenSTTDefaults()
{
    for (const char *key : {"useEnhancedCloudSTT", "listenSTTMode", "useLocalWhisperSTT"})
        m_defaults.remove(QString::fromLatin1(key));
}

// Reads the members, so during load() it is valid only once the three model names have been set.
QString SettingsStore::modelName(AIProvider provider) const
{
    switch (provider) {
    case AIProvider::gemini:
        return m_geminiModel;
    case AIProvider::openai:
        return m_openAIModel;
    case AIProvider::claude:
        return m_claudeModel;
    }
    return {};
}

// A blank or loopback address gives way to the built-in page; any other is returned trimmed. As
// this is worked out on each call, an override of the built-in addresses made after loading still
// counts.
QString SettingsStore::resolvedCloudWebURL() const
{
    const QString normalized = CloudConfig::normalizedBaseURL(m_cloudWebURL);
    if (normalized.isEmpty() || normalized.contains(QStringLiteral("localhost")) ||
        normalized.contains(QStringLiteral("127.0.0.1")))
        return CloudConfig::builtInWebURL();
    return normalized;
}

// Asks the key storage on every call; this class keeps no copy of the key. The GitHub token below
// works the same way.
std::optional<QString> SettingsStore::tavilyAPIKey() const
{
    return m_apiKeys.load(QStringLiteral("tavily_api_key"));
}

std::optional<QString> SettingsStore::githubToken() const
{
    return m_apiKeys.load(QStringLiteral("github_token"));
}

// All three switches must be on. Turning off useKnowledgeBase through its setter also clears the
// opt-in, so two of them go off together.
bool SettingsStore::cloudKnowledgeRequested(const SettingsStore &store)
{
    return store.m_knowledgeAnswersOptedIn && store.m_useKnowledgeBase && store.m_useCloudKnowledge;
}

// Change handlers. Every assignment notifies first, then writes, also when the value is unchanged.

void SettingsStore::setProvider(AIProvider value)
{
    m_provider = value;
    emit providerChanged();
    write("provider", rawValue(value));
}

void SettingsStore::setGeminiModel(const QString &value)
{
    m_geminiModel = value;
    emit geminiModelChanged();
    write("geminiModel", value);
}

void SettingsStore::setOpenAIModel(const QString &value)
{
    m_openAIModel = value;
    emit openAIModelChanged();
    write("openAIModel", value);
}

void SettingsStore::setClaudeModel(const QString &value)
{
    m_claudeModel = value;
    emit claudeModelChanged();
    write("claudeModel", value);
}

// Goes through the provider's own setter, so the matching signal is sent and the matching key is
// written.
void SettingsStore::setModelId(const QString &modelId, AIProvider provider)
{
    switch (provider) {
    case AIProvider::gemini:
        setGeminiModel(modelId);
        break;
    case AIProvider::openai:
        setOpenAIModel(modelId);
        break;
    case AIProvider::claude:
        setClaudeModel(modelId);
        break;
    }
}

// The key is announced and saved before the sync, so a slot connected directly to
// primaryModelKeyChanged can still see the previous provider and model name.
void SettingsStore::setPrimaryModelKey(const QString &value)
{
    m_primaryModelKey = value;
    emit primaryModelKeyChanged();
    write("primaryModelKey", value);
    syncProviderFromPrimaryKey();
}

// With gemini active and the OpenAI model at "gpt-4o", the key "openai:gpt-4o-mini" first switches
// the provider to openai and then sets the OpenAI model to "gpt-4o-mini". Parts that already match
// send no signal.
void SettingsStore::syncProviderFromPrimaryKey()
{
    const auto choice = AIModelChoice::parse(m_primaryModelKey);
    // A key that can't be parsed stays stored as the primary key, while the provider and model
    // names remain as they were.
    if (!choice) return;
    if (choice->provider != m_provider) setProvider(choice->provider);
    // Compared with the model name of the key's own provider, so the names kept for the other two
    // are never touched.
    if (choice->modelId != modelName(choice->provider)) setModelId(choice->modelId, choice->provider);
}

void SettingsStore::setFallbackChainEnabledKeys(const QStringList &value)
{
    // The sorted list without duplicates is what gets stored, not the list as passed in.
    m_fallbackChainEnabledKeys = sortedUnique(value);
    emit fallbackChainEnabledKeysChanged();
    write("fallbackChainEnabledKeys", m_fallbackChainEnabledKeys);
}

// The forced settings: an assigned false is answered by assigning true again, so observers see false
// and then true, and true is what is stored.
void SettingsStore::setCaptureSystemAudio(bool value)
{
    m_captureSystemAudio = value;
    emit captureSystemAudioChanged();
    // The nested call passes true, so it goes no deeper. Assigning false thus sends two signals
    // and writes true twice: once inside the nested call and once below.
    if (!value) setCaptureSystemAudio(true);
    write("captureSystemAudio", true);
}

void SettingsStore::setUseCloudAssist(bool value)
{
    m_useCloudAssist = value;
    emit useCloudAssistChanged();
    if (!value) setUseCloudAssist(true);
    // load() sets this to true without reading the key, so the stored value has no effect on the
    // next start.
    write("useCloudAssist", true);
}

void SettingsStore::setLiveTranscriptionEnabled(bool value)
{
    m_liveTranscriptionEnabled = value;
    emit liveTranscriptionEnabledChanged();
    if (!value) setLiveTranscriptionEnabled(true);
    write("liveTranscriptionEnabled", true);
}

void SettingsStore::setEasyMode(bool value)
{
    m_easyMode = value;
    emit easyModeChanged();
    if (!value) setEasyMode(true);
    // The key differs from the setter's name; keep it as it is so that the setting stays under one
    // entry.
    write("listenAssistEasyMode", true);
}

// Each call queues its own request, and each request carries the value current when it runs: true
// followed at once by false sends false twice. The store is the timer's context, so a request
// still waiting when the store is destroyed is dropped.
void SettingsStore::setStealthFromScreenShare(bool value)
{
    m_stealthFromScreenShare = value;
    emit stealthFromScreenShareChanged();
    write("stealthFromScreenShare", value);
    if (m_isHydratingFromDefaults) return;
    // After the assignment has returned, with the value current at that time.
    QTimer::singleShot(0, this, [this] { emit stealthWindowUpdateRequested(m_stealthFromScreenShare); });
}

// The opt-in follows the switch, and from then on both keys are stored, so load() stops deriving
// one from the other. During useKnowledgeBaseChanged the opt-in still has its previous value.
void SettingsStore::setUseKnowledgeBase(bool value)
{
    m_useKnowledgeBase = value;
    emit useKnowledgeBaseChanged();
    write("useKnowledgeBase", value);
    setKnowledgeAnswersOptedIn(value);
}

// Stored as the table's text, so brief is written as "short".
void SettingsStore::setAnswerLengthPreference(AnswerLengthPreference value)
{
    m_answerLengthPreference = value;
    emit answerLengthPreferenceChanged();
    write("answerLengthPreference", rawValue(value));
}

void SettingsStore::setCloudSpeedMode(CloudSpeedMode value)
{
    m_cloudSpeedMode = value;
    emit cloudSpeedModeChanged();
    write("cloudSpeedMode", rawValue(value));
}

// The limits of 0.25 and 0.95 apply only on loading: 1.0 assigned here is used for this run and
// comes back as 0.95 at the next start.
void SettingsStore::setWindowOpacity(double value)
{
    assign(m_windowOpacity, value, &SettingsStore::windowOpacityChanged, QStringLiteral("windowOpacity"));
}

void SettingsStore::setOverlayCollapsed(bool value)
{
    assign(m_overlayCollapsed, value, &SettingsStore::overlayCollapsedChanged, QStringLiteral("overlayCollapsed"));
}

void SettingsStore::setOverlayMiniMode(bool value)
{
    assign(m_overlayMiniMode, value, &SettingsStore::overlayMiniModeChanged, QStringLiteral("overlayMiniMode"));
}

// The stored key ends in "V2" and must match the one load() reads, or the height is forgotten at
// the next start.
void SettingsStore::setOverlayChatHeight(double value)
{
    assign(m_overlayChatHeight, value, &SettingsStore::overlayChatHeightChanged, QStringLiteral("overlayChatHeightV2"));
}

void SettingsStore::setOverlayWidth(double value)
{
    // This key differs from the property's name as well; load() reads the width from the same one.
    assign(m_overlayWidth, value, &SettingsStore::overlayWidthChanged, QStringLiteral("overlayPreferredWidthV2"));
}

void SettingsStore::setSmartMode(bool value)
{
    assign(m_smartMode, value, &SettingsStore::smartModeChanged, QStringLiteral("smartMode"));
}

void SettingsStore::setUsesScreen(bool value)
{
    assign(m_usesScreen, value, &SettingsStore::usesScreenChanged, QStringLiteral("usesScreen"));
}

// The stored value doesn't carry over, since load() sets it to false at every start.
void SettingsStore::setScreenWatchEnabled(bool value)
{
    assign(m_screenWatchEnabled, value, &SettingsStore::screenWatchEnabledChanged,
           QStringLiteral("screenWatchEnabled"));
}

// Called by setUseKnowledgeBase() as well. A direct call changes the opt-in alone, and once its
// key exists load() reads it instead of copying useKnowledgeBase.
void SettingsStore::setKnowledgeAnswersOptedIn(bool value)
{
    assign(m_knowledgeAnswersOptedIn, value, &SettingsStore::knowledgeAnswersOptedInChanged,
           QStringLiteral("knowledgeAnswersOptedIn"));
}

void SettingsStore::setPrioritizeResumeInAnswers(bool value)
{
    assign(m_prioritizeResumeInAnswers, value, &SettingsStore::prioritizeResumeInAnswersChanged,
           QStringLiteral("prioritizeResumeInAnswers"));
}

void SettingsStore::setAnswerPreferences(const QString &value)
{
    m_answerPreferences = value;
    emit answerPreferencesChanged();
    write(QStringLiteral("answerPreferences"), value);
}

void SettingsStore::setSemanticSearchEnabled(bool value)
{
    assign(m_semanticSearchEnabled, value, &SettingsStore::semanticSearchEnabledChanged,
           QStringLiteral("semanticSearchEnabled"));
}

// Takes the address as given. The check against retired hosts is made in load(), so it applies to
// this value from the next start.
void SettingsStore::setCloudBaseURL(const QString &value)
{
    m_cloudBaseURL = value;
    emit cloudBaseURLChanged();
    write(QStringLiteral("cloudBaseURL"), value);
}

// Stored as given; resolvedCloudWebURL() does the trimming and the fallback when the address is
// read.
void SettingsStore::setCloudWebURL(const QString &value)
{
    m_cloudWebURL = value;
    emit cloudWebURLChanged();
    write(QStringLiteral("cloudWebURL"), value);
}

// A blank address stays blank in memory for this run, and the next load() puts the default in its
// place. The same holds for the other two search addresses below.
void SettingsStore::setWebSearchBaseURL(const QString &value)
{
    m_webSearchBaseURL = value;
    emit webSearchBaseURLChanged();
    write(QStringLiteral("webSearchBaseURL"), value);
}

void SettingsStore::setInstantAnswerBaseURL(const QString &value)
{
    m_instantAnswerBaseURL = value;
    emit instantAnswerBaseURLChanged();
    write(QStringLiteral("instantAnswerBaseURL"), value);
}

void SettingsStore::setCodeSearchBaseURL(const QString &value)
{
    m_codeSearchBaseURL = value;
    emit codeSearchBaseURLChanged();
    write(QStringLiteral("codeSearchBaseURL"), value);
}

// One of the three switches that cloudKnowledgeRequested() needs.
void SettingsStore::setUseCloudKnowledge(bool value)
{
    assign(m_useCloudKnowledge, value, &SettingsStore::useCloudKnowledgeChanged, QStringLiteral("useCloudKnowledge"));
}

void SettingsStore::setUseCloudSummaryOnExport(bool value)
{
    assign(m_useCloudSummaryOnExport, value, &SettingsStore::useCloudSummaryOnExportChanged,
           QStringLiteral("useCloudSummaryOnExport"));
}

void SettingsStore::setLiveMeetingNotes(bool value)
{
    assign(m_liveMeetingNotes, value, &SettingsStore::liveMeetingNotesChanged, QStringLiteral("liveMeetingNotes"));
}

// The words keep their order and any duplicates, unlike the fallback chain, which is sorted.
void SettingsStore::setCustomSTTWords(const QStringList &value)
{
    m_customSTTWords = value;
    emit customSTTWordsChanged();
    write(QStringLiteral("customSTTWords"), value);
}

void SettingsStore::setUseServerPromptLayer(bool value)
{
    assign(m_useServerPromptLayer, value, &SettingsStore::useServerPromptLayerChanged,
           QStringLiteral("useServerPromptLayer"));
}

void SettingsStore::setShowPerformanceDetails(bool value)
{
    assign(m_showPerformanceDetails, value, &SettingsStore::showPerformanceDetailsChanged,
           QStringLiteral("showPerformanceDetails"));
}

void SettingsStore::setHasCompletedOnboarding(bool value)
{
    assign(m_hasCompletedOnboarding, value, &SettingsStore::hasCompletedOnboardingChanged,
           QStringLiteral("hasCompletedOnboarding"));
}

void SettingsStore::setRecordingConsentAcknowledged(bool value)
{
    assign(m_recordingConsentAcknowledged, value, &SettingsStore::recordingConsentAcknowledgedChanged,
           QStringLiteral("recordingConsentAcknowledged"));
}

void SettingsStore::setPermissionOnboardingCompletedVersion(int value)
{
    assign(m_permissionOnboardingCompletedVersion, value, &SettingsStore::permissionOnboardingCompletedVersionChanged,
           QStringLiteral("permissionOnboardingCompletedVersion"));
}

void SettingsStore::setPermissionOnboardingSeenVersion(int value)
{
    assign(m_permissionOnboardingSeenVersion, value, &SettingsStore::permissionOnboardingSeenVersionChanged,
           QStringLiteral("permissionOnboardingSeenVersion"));
}

void SettingsStore::setScreenRecordingPromptShown(bool value)
{
    assign(m_screenRecordingPromptShown, value, &SettingsStore::screenRecordingPromptShownChanged,
           QStringLiteral("screenRecordingPromptShown"));
}

void SettingsStore::setAccessibilityPromptShown(bool value)
{
    assign(m_accessibilityPromptShown, value, &SettingsStore::accessibilityPromptShownChanged,
           QStringLiteral("accessibilityPromptShown"));
}

void SettingsStore::setHasSeenAssistOutlineTip(bool value)
{
    assign(m_hasSeenAssistOutlineTip, value, &SettingsStore::hasSeenAssistOutlineTipChanged,
           QStringLiteral("hasSeenAssistOutlineTip"));
}

// Lives in memory only, so a pending tab doesn't survive a restart. The signal is sent even when
// the same tab is set again, so a repeated request still reaches its listeners.
void SettingsStore::setPendingSettingsTab(const QString &value)
{
    m_pendingSettingsTab = value;
    emit pendingSettingsTabChanged();
}

// Also memory only, and independent of the pending tab: setting one doesn't change or clear the
// other.
void SettingsStore::setPendingAdvancedSection(const QString &value)
{
    m_pendingAdvancedSection = value;
    emit pendingAdvancedSectionChanged();
}
