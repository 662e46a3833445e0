/*
 * Holds the app's settings in memory and offers them to C++ through getters and setters and to QML
 * as bindable properties of one singleton. Each field is filled from the user defaults during
 * construction; after that, getters answer from the field and never go back to the defaults. A
 * change comes in through a setter and, for most settings, runs through the shared assign helper,
 * which updates the field, emits the change signal and writes the key, in that order. Settings
 * declared CONSTANT skip that path and keep the value they were loaded with. API keys are not
 * fields here: the store only keeps a reference to the storage that owns them.
 */
#pragma once

#include "settings/ScreenCaptureScope.h"
#include "settings/SettingValues.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Both engine types appear here only as pointers in the QML factory, so declaring them is enough
// and the full Qt QML engine headers stay out of the files that include this one.
class QQmlEngine;
class QJSEngine;

// Held by reference only, so incomplete types are enough here. Code that calls into either of them
// has to include its header itself.
class APIKeysStorage;
class UserDefaults;

// Every user setting except the answer modes and the secrets, one key per setting in the user defaults.
// Creation reads every key once, in a fixed order, applying each setting's load rule and the one-time
// migrations; from then on the values in memory are the truth and each assignment writes its key at once.
// Loaded-only settings have no setter: nothing changes them after start.
class SettingsStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(SettingValues::AIProvider provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(SettingValues::AssistProviderMode assistProviderMode READ assistProviderMode CONSTANT)
    Q_PROPERTY(QStringList multiProviderEnabled READ multiProviderEnabled CONSTANT)
    Q_PROPERTY(QString geminiModel READ geminiModel WRITE setGeminiModel NOTIFY geminiModelChanged)
    Q_PROPERTY(QString openAIModel READ openAIModel WRITE setOpenAIModel NOTIFY openAIModelChanged)
    Q_PROPERTY(QString claudeModel READ claudeModel WRITE setClaudeModel NOTIFY claudeModelChanged)
    Q_PROPERTY(QString primaryModelKey READ primaryModelKey WRITE setPrimaryModelKey NOTIFY primaryModelKeyChanged)
    Q_PROPERTY(QStringList fallbackChainEnabledKeys READ fallbackChainEnabledKeys WRITE setFallbackChainEnabledKeys
                   NOTIFY fallbackChainEnabledKeysChanged)
    Q_PROPERTY(bool autoSwitchOnRateLimit READ autoSwitchOnRateLimit CONSTANT)
    Q_PROPERTY(
        bool captureSystemAudio READ captureSystemAudio WRITE setCaptureSystemAudio NOTIFY captureSystemAudioChanged)
    Q_PROPERTY(bool deepAnalysisEnabled READ deepAnalysisEnabled CONSTANT)
    Q_PROPERTY(double windowOpacity READ windowOpacity WRITE setWindowOpacity NOTIFY windowOpacityChanged)
    Q_PROPERTY(bool overlayCollapsed READ overlayCollapsed WRITE setOverlayCollapsed NOTIFY overlayCollapsedChanged)
    Q_PROPERTY(bool overlayMiniMode READ overlayMiniMode WRITE setOverlayMiniMode NOTIFY overlayMiniModeChanged)
    Q_PROPERTY(bool showTooltips READ showTooltips CONSTANT)
    Q_PROPERTY(
        double overlayChatHeight READ overlayChatHeight WRITE setOverlayChatHeight NOTIFY overlayChatHeightChanged)
    Q_PROPERTY(double overlayWidth READ overlayWidth WRITE setOverlayWidth NOTIFY overlayWidthChanged)
    Q_PROPERTY(bool smartMode READ smartMode WRITE setSmartMode NOTIFY smartModeChanged)
    Q_PROPERTY(bool usesScreen READ usesScreen WRITE setUsesScreen NOTIFY usesScreenChanged)
    Q_PROPERTY(QString screenCaptureScope READ screenCaptureScope CONSTANT)
    Q_PROPERTY(
        bool screenWatchEnabled READ screenWatchEnabled WRITE setScreenWatchEnabled NOTIFY screenWatchEnabledChanged)
    Q_PROPERTY(bool stealthFromScreenShare READ stealthFromScreenShare WRITE setStealthFromScreenShare NOTIFY
                   stealthFromScreenShareChanged)
    Q_PROPERTY(bool useKnowledgeBase READ useKnowledgeBase WRITE setUseKnowledgeBase NOTIFY useKnowledgeBaseChanged)
    Q_PROPERTY(bool knowledgeAnswersOptedIn READ knowledgeAnswersOptedIn WRITE setKnowledgeAnswersOptedIn NOTIFY
                   knowledgeAnswersOptedInChanged)
    Q_PROPERTY(bool prioritizeResumeInAnswers READ prioritizeResumeInAnswers WRITE setPrioritizeResumeInAnswers NOTIFY
                   prioritizeResumeInAnswersChanged)
    Q_PROPERTY(
        QString answerPreferences READ answerPreferences WRITE setAnswerPreferences NOTIFY answerPreferencesChanged)
    Q_PROPERTY(bool semanticSearchEnabled READ semanticSearchEnabled WRITE setSemanticSearchEnabled NOTIFY
                   semanticSearchEnabledChanged)
    Q_PROPERTY(bool useCloudAssist READ useCloudAssist WRITE setUseCloudAssist NOTIFY useCloudAssistChanged)
    Q_PROPERTY(QString cloudBaseURL READ cloudBaseURL WRITE setCloudBaseURL NOTIFY cloudBaseURLChanged)
    Q_PROPERTY(QString cloudWebURL READ cloudWebURL WRITE setCloudWebURL NOTIFY cloudWebURLChanged)
    Q_PROPERTY(QString webSearchBaseURL READ webSearchBaseURL WRITE setWebSearchBaseURL NOTIFY webSearchBaseURLChanged)
    Q_PROPERTY(QString instantAnswerBaseURL READ instantAnswerBaseURL WRITE setInstantAnswerBaseURL NOTIFY
                   instantAnswerBaseURLChanged)
    Q_PROPERTY(
        QString codeSearchBaseURL READ codeSearchBaseURL WRITE setCodeSearchBaseURL NOTIFY codeSearchBaseURLChanged)
    Q_PROPERTY(bool useCloudKnowledge READ useCloudKnowledge WRITE setUseCloudKnowledge NOTIFY useCloudKnowledgeChanged)
    Q_PROPERTY(bool useCloudSummaryOnExport READ useCloudSummaryOnExport WRITE setUseCloudSummaryOnExport NOTIFY
                   useCloudSummaryOnExportChanged)
    Q_PROPERTY(bool liveMeetingNotes READ liveMeetingNotes WRITE setLiveMeetingNotes NOTIFY liveMeetingNotesChanged)
    Q_PROPERTY(bool liveTranscriptionEnabled READ liveTranscriptionEnabled WRITE setLiveTranscriptionEnabled NOTIFY
                   liveTranscriptionEnabledChanged)
    Q_PROPERTY(QStringList customSTTWords READ customSTTWords WRITE setCustomSTTWords NOTIFY customSTTWordsChanged)
    Q_PROPERTY(bool useServerPromptLayer READ useServerPromptLayer WRITE setUseServerPromptLayer NOTIFY
                   useServerPromptLayerChanged)
    Q_PROPERTY(bool showPerformanceDetails READ showPerformanceDetails WRITE setShowPerformanceDetails NOTIFY
                   showPerformanceDetailsChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(bool recordingConsentAcknowledged READ recordingConsentAcknowledged WRITE setRecordingConsentAcknowledged
                   NOTIFY recordingConsentAcknowledgedChanged)
    Q_PROPERTY(int permissionOnboardingCompletedVersion READ permissionOnboardingCompletedVersion WRITE
                   setPermissionOnboardingCompletedVersion NOTIFY permissionOnboardingCompletedVersionChanged)
    Q_PROPERTY(int permissionOnboardingSeenVersion READ permissionOnboardingSeenVersion WRITE
                   setPermissionOnboardingSeenVersion NOTIFY permissionOnboardingSeenVersionChanged)
    Q_PROPERTY(bool screenRecordingPromptShown READ screenRecordingPromptShown WRITE setScreenRecordingPromptShown
                   NOTIFY screenRecordingPromptShownChanged)
    Q_PROPERTY(bool accessibilityPromptShown READ accessibilityPromptShown WRITE setAccessibilityPromptShown NOTIFY
                   accessibilityPromptShownChanged)
    Q_PROPERTY(bool easyMode READ easyMode WRITE setEasyMode NOTIFY easyModeChanged)
    Q_PROPERTY(bool autoAssistOnQuestions READ autoAssistOnQuestions CONSTANT)
    Q_PROPERTY(SettingValues::AutoAssistFilter autoAssistFilter READ autoAssistFilter CONSTANT)
    Q_PROPERTY(SettingValues::AnswerLengthPreference answerLengthPreference READ answerLengthPreference WRITE
                   setAnswerLengthPreference NOTIFY answerLengthPreferenceChanged)
    Q_PROPERTY(bool autoDrainQueue READ autoDrainQueue CONSTANT)
    Q_PROPERTY(SettingValues::CloudSpeedMode cloudSpeedMode READ cloudSpeedMode WRITE setCloudSpeedMode NOTIFY
                   cloudSpeedModeChanged)
    Q_PROPERTY(SettingValues::QuestionPauseSensitivity questionPauseSensitivity READ questionPauseSensitivity CONSTANT)
    Q_PROPERTY(bool hasSeenAssistOutlineTip READ hasSeenAssistOutlineTip WRITE setHasSeenAssistOutlineTip NOTIFY
                   hasSeenAssistOutlineTipChanged)
    Q_PROPERTY(
        QString pendingSettingsTab READ pendingSettingsTab WRITE setPendingSettingsTab NOTIFY pendingSettingsTabChanged)
    Q_PROPERTY(QString pendingAdvancedSection READ pendingAdvancedSection WRITE setPendingAdvancedSection NOTIFY
                   pendingAdvancedSectionChanged)
public:
    // A static with a run-time constructor, like the address strings below. The order in which
    // such objects are built across source files is not fixed, so another file's static
    // initialiser must not read it; code that runs after main() has started can.
    static const QStringList defaultFallbackChain;
    // The outside search services' built-in base addresses (web search, instant answers, code search).
    static const QString defaultWebSearchBaseURL;
    static const QString defaultInstantAnswerBaseURL;
    static const QString defaultCodeSearchBaseURL;

    // Both services are kept as references, not copied or owned, so they must outlive the store.
    // Neither has a default argument, which leaves the class without a default constructor; QML
    // therefore cannot build the singleton by itself and has to go through create().
    SettingsStore(UserDefaults &defaults, APIKeysStorage &apiKeys, QObject *parent = nullptr);
    ~SettingsStore() override;

    static SettingsStore *shared();
    // The factory the QML engine looks for, by this exact name and signature, when a singleton is
    // first used. Each engine asks once and keeps the result. By Qt's rules the engine takes
    // ownership of the returned object unless it is marked as owned by C++, so an instance that
    // C++ also uses must not be left to the engine to delete.
    static SettingsStore *create(QQmlEngine *, QJSEngine *);

    // The getters return the field as it stands, without a lock. Reads and assignments therefore
    // belong on the same thread, the one the store lives on.
    SettingValues::AIProvider provider() const { return m_provider; }
    // Its property is CONSTANT, so QML reads it once and never expects a change signal. Giving
    // such a setting a setter also means replacing CONSTANT with a NOTIFY signal, or existing
    // bindings would keep showing the old value.
    SettingValues::AssistProviderMode assistProviderMode() const { return m_assistProviderMode; }
    QStringList multiProviderEnabled() const { return m_multiProviderEnabled; }
    QString geminiModel() const { return m_geminiModel; }
    QString openAIModel() const { return m_openAIModel; }
    QString claudeModel() const { return m_claudeModel; }
    QString primaryModelKey() const { return m_primaryModelKey; }
    // Returns a copy of the list, cheap because Qt shares the data until one side changes it.
    // Appending to the result changes only the copy: to add a key, take the list, append to it and
    // pass the whole list to the setter, which is what notifies and saves.
    QStringList fallbackChainEnabledKeys() const { return m_fallbackChainEnabledKeys; }
    bool autoSwitchOnRateLimit() const { return m_autoSwitchOnRateLimit; }
    bool captureSystemAudio() const { return m_captureSystemAudio; }
    bool deepAnalysisEnabled() const { return m_deepAnalysisEnabled; }
    double windowOpacity() const { return m_windowOpacity; }
    bool overlayCollapsed() const { return m_overlayCollapsed; }
    bool overlayMiniMode() const { return m_overlayMiniMode; }
    bool showTooltips() const { return m_showTooltips; }
    double overlayChatHeight() const { return m_overlayChatHeight; }
    double overlayWidth() const { return m_overlayWidth; }
    bool smartMode() const { return m_smartMode; }
    bool usesScreen() const { return m_usesScreen; }
    // The field holds the enum while the property is a string, so the conversion happens on every
    // read. C++ code that compares the result has to compare with the raw strings of
    // ScreenCaptureScopes, not with enum values.
    QString screenCaptureScope() const { return ScreenCaptureScopes::rawValue(m_screenCaptureScope); }
    bool screenWatchEnabled() const { return m_screenWatchEnabled; }
    bool stealthFromScreenShare() const { return m_stealthFromScreenShare; }
    bool useKnowledgeBase() const { return m_useKnowledgeBase; }
    bool knowledgeAnswersOptedIn() const { return m_knowledgeAnswersOptedIn; }
    bool prioritizeResumeInAnswers() const { return m_prioritizeResumeInAnswers; }
    QString answerPreferences() const { return m_answerPreferences; }
    bool semanticSearchEnabled() const { return m_semanticSearchEnabled; }
    bool useCloudAssist() const { return m_useCloudAssist; }
    QString cloudBaseURL() const { return m_cloudBaseURL; }
    QString cloudWebURL() const { return m_cloudWebURL; }
    QString webSearchBaseURL() const { return m_webSearchBaseURL; }
    QString instantAnswerBaseURL() const { return m_instantAnswerBaseURL; }
    QString codeSearchBaseURL() const { return m_codeSearchBaseURL; }
    bool useCloudKnowledge() const { return m_useCloudKnowledge; }
    bool useCloudSummaryOnExport() const { return m_useCloudSummaryOnExport; }
    bool liveMeetingNotes() const { return m_liveMeetingNotes; }
    bool liveTranscriptionEnabled() const { return m_liveTranscriptionEnabled; }
    QStringList customSTTWords() const { return m_customSTTWords; }
    bool useServerPromptLayer() const { return m_useServerPromptLayer; }
    bool showPerformanceDetails() const { return m_showPerformanceDetails; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    bool recordingConsentAcknowledged() const { return m_recordingConsentAcknowledged; }
    int permissionOnboardingCompletedVersion() const { return m_permissionOnboardingCompletedVersion; }
    int permissionOnboardingSeenVersion() const { return m_permissionOnboardingSeenVersion; }
    bool screenRecordingPromptShown() const { return m_screenRecordingPromptShown; }
    bool accessibilityPromptShown() const { return m_accessibilityPromptShown; }
    bool easyMode() const { return m_easyMode; }
    bool autoAssistOnQuestions() const { return m_autoAssistOnQuestions; }
    SettingValues::AutoAssistFilter autoAssistFilter() const { return m_autoAssistFilter; }
    SettingValues::AnswerLengthPreference answerLengthPreference() const { return m_answerLengthPreference; }
    bool autoDrainQueue() const { return m_autoDrainQueue; }
    SettingValues::CloudSpeedMode cloudSpeedMode() const { return m_cloudSpeedMode; }
    SettingValues::QuestionPauseSensitivity questionPauseSensitivity() const { return m_questionPauseSensitivity; }
    bool hasSeenAssistOutlineTip() const { return m_hasSeenAssistOutlineTip; }
    QString pendingSettingsTab() const { return m_pendingSettingsTab; }
    QString pendingAdvancedSection() const { return m_pendingAdvancedSection; }
    // Has no field, property or change signal of its own, unlike cloudWebURL. QML cannot bind to
    // it, and a C++ caller that keeps the result must ask again after the settings change.
    QString resolvedCloudWebURL() const;
    // The optional lets a caller tell "no key" from a key, so test it before taking the value.
    // Neither this nor the token below is a property or invokable, which keeps both out of reach
    // of QML.
    std::optional<QString> tavilyAPIKey() const;
    std::optional<QString> githubToken() const;
    // Static and given a const store, so it can read the settings through the public getters but
    // cannot change any of them.
    static bool cloudKnowledgeRequested(const SettingsStore &store);
    // Takes the provider as an argument, so a caller can ask about one that is not currently
    // selected without switching the setting.
    QString modelName(SettingValues::AIProvider provider) const;

    // QML reaches these setters only by assigning the matching property, since none is invokable.
    // A new changeable setting needs a property, getter, setter, signal and field here, plus a
    // read in load() under the same key its setter writes.
    void setProvider(SettingValues::AIProvider value);
    void setGeminiModel(const QString &value);
    void setOpenAIModel(const QString &value);
    void setClaudeModel(const QString &value);
    void setPrimaryModelKey(const QString &value);
    void setFallbackChainEnabledKeys(const QStringList &value);
    void setCaptureSystemAudio(bool value);
    void setWindowOpacity(double value);
    void setOverlayCollapsed(bool value);
    void setOverlayMiniMode(bool value);
    void setOverlayChatHeight(double value);
    void setOverlayWidth(double value);
    void setSmartMode(bool value);
    void setUsesScreen(bool value);
    void setScreenWatchEnabled(bool value);
    // Besides the usual signal and key, a change here leads to the queued
    // stealthWindowUpdateRequested. As that request reads the value when it runs, setting true and
    // then false before the event loop turns delivers false, not the outdated true.
    void setStealthFromScreenShare(bool value);
    void setUseKnowledgeBase(bool value);
    void setKnowledgeAnswersOptedIn(bool value);
    void setPrioritizeResumeInAnswers(bool value);
    void setAnswerPreferences(const QString &value);
    void setSemanticSearchEnabled(bool value);
    void setUseCloudAssist(bool value);
    void setCloudBaseURL(const QString &value);
    void setCloudWebURL(const QString &value);
    void setWebSearchBaseURL(const QString &value);
    void setInstantAnswerBaseURL(const QString &value);
    void setCodeSearchBaseURL(const QString &value);
    void setUseCloudKnowledge(bool value);
    void setUseCloudSummaryOnExport(bool value);
    void setLiveMeetingNotes(bool value);
    void setLiveTranscriptionEnabled(bool value);
    // Replaces the whole list rather than merging into it. With "alpha" stored, passing only
    // "beta" leaves just "beta"; to keep both, pass both.
    void setCustomSTTWords(const QStringList &value);
    void setUseServerPromptLayer(bool value);
    void setShowPerformanceDetails(bool value);
    void setHasCompletedOnboarding(bool value);
    void setRecordingConsentAcknowledged(bool value);
    void setPermissionOnboardingCompletedVersion(int value);
    void setPermissionOnboardingSeenVersion(int value);
    void setScreenRecordingPromptShown(bool value);
    void setAccessibilityPromptShown(bool value);
    void setEasyMode(bool value);
    void setAnswerLengthPreference(SettingValues::AnswerLengthPreference value);
    void setCloudSpeedMode(SettingValues::CloudSpeedMode value);
    void setHasSeenAssistOutlineTip(bool value);
    void setPendingSettingsTab(const QString &value);
    void setPendingAdvancedSection(const QString &value);
    // A second name for the setter, with nothing of its own: the signal, the saved key and the
    // queued window request all come from setStealthFromScreenShare.
    void writeStealthFromScreenShare(bool value) { setStealthFromScreenShare(value); }
    // Takes the provider next to the id, so it cannot serve as a property's WRITE function, which
    // gets a single value. It is called from C++ only.
    void setModelId(const QString &modelId, SettingValues::AIProvider provider);

    // Removes retired speech-to-text keys; the account's launch synchronisation runs it.
    void ensureListenSTTDefaults();
    // Static, working on the user defaults alone, so it needs no store and cannot touch its
    // fields. A store that has already loaded keeps its own copies, so keys rewritten here reach
    // only a store that reads them afterwards.
    static void migrateLegacyOllamaDefaults(UserDefaults &defaults);
    // Leaves its input untouched and returns a new list; it has no access to a store, so the
    // caller must assign the result for it to take effect.
    static QStringList prunedFallbackChainKeys(const QStringList &keys);

signals:
    // The change signals carry no value: a receiver calls the getter. That works because assign()
    // sets the field before it emits. An emission does not prove that the value differs, since
    // assigning an equal value emits too.
    void providerChanged();
    void geminiModelChanged();
    void openAIModelChanged();
    void claudeModelChanged();
    void primaryModelKeyChanged();
    void fallbackChainEnabledKeysChanged();
    void captureSystemAudioChanged();
    void windowOpacityChanged();
    void overlayCollapsedChanged();
    void overlayMiniModeChanged();
    void overlayChatHeightChanged();
    void overlayWidthChanged();
    void smartModeChanged();
    void usesScreenChanged();
    void screenWatchEnabledChanged();
    void stealthFromScreenShareChanged();
    void useKnowledgeBaseChanged();
    void knowledgeAnswersOptedInChanged();
    void prioritizeResumeInAnswersChanged();
    void answerPreferencesChanged();
    void semanticSearchEnabledChanged();
    void useCloudAssistChanged();
    void cloudBaseURLChanged();
    void cloudWebURLChanged();
    void webSearchBaseURLChanged();
    void instantAnswerBaseURLChanged();
    void codeSearchBaseURLChanged();
    void useCloudKnowledgeChanged();
    void useCloudSummaryOnExportChanged();
    void liveMeetingNotesChanged();
    void liveTranscriptionEnabledChanged();
    void customSTTWordsChanged();
    void useServerPromptLayerChanged();
    void showPerformanceDetailsChanged();
    void hasCompletedOnboardingChanged();
    void recordingConsentAcknowledgedChanged();
    void permissionOnboardingCompletedVersionChanged();
    void permissionOnboardingSeenVersionChanged();
    void screenRecordingPromptShownChanged();
    void accessibilityPromptShownChanged();
    void easyModeChanged();
    void answerLengthPreferenceChanged();
    void cloudSpeedModeChanged();
    void hasSeenAssistOutlineTipChanged();
    void pendingSettingsTabChanged();
    void pendingAdvancedSectionChanged();
    // Queued after a change of stealthFromScreenShare; carries the value current when it runs.
    void stealthWindowUpdateRequested(bool stealth);

private:
    // Belongs to construction only. Running it again could change settings whose properties are
    // CONSTANT, and QML would not notice.
    void load();
    // A member, unlike the static Ollama migration, so it can work on loaded fields as well as on
    // the stored keys.
    void migrateModelPreferencesIfNeeded();
    void syncProviderFromPrimaryKey();
    // The key is a plain string, so the compiler cannot check that load() reads the same one. If
    // the two differ, a setting seems to work until the app closes and is back to its earlier
    // value at the next start.
    void write(const QString &key, const QVariant &value);
    // The change handler of most settings: notify, then write the key (also for an unchanged value).
    template <typename T> void assign(T &field, const T &value, void (SettingsStore::*changed)(), const QString &key)
    {
        // Stores the value exactly as given, with no range check, so a setter with limits has to
        // apply them before calling. T is deduced from both arguments, which must match: a double
        // field needs 1.0, as a plain 1 does not compile.
        field = value;
        // Directly connected slots run here, before the key is written, so they must read the
        // getter and not the user defaults. With no equality check to stop it, a slot that assigns
        // the same property again would call itself without end. Only signals without arguments
        // fit this pointer type.
        emit(this->*changed)();
        // The variant keeps the type of T, so an enum passed to assign() would arrive as that enum
        // type and not as its raw string or number. Convert it first if the stored form has to be
        // the raw value.
        write(key, QVariant::fromValue(value));
    }

    // Initialised first and never rebound; the store writes through these two references for its
    // whole life without owning either object.
    UserDefaults &m_defaults;
    APIKeysStorage &m_apiKeys;
    // assign() does not look at this flag: it emits and calls write() whatever the flag says. Code
    // that wants to stay silent while loading has to set the fields directly or check the flag
    // itself.
    bool m_isHydratingFromDefaults = false;
    // The initial values from here down are placeholders that only keep the fields defined until
    // load() has run, not the settings' defaults. For example, m_windowOpacity starts at 0, which
    // says nothing about the opacity a new user gets. Change a default in the loading code, not
    // here.
    SettingValues::AIProvider m_provider{};
    SettingValues::AssistProviderMode m_assistProviderMode{};
    QStringList m_multiProviderEnabled;
    QString m_geminiModel;
    QString m_openAIModel;
    QString m_claudeModel;
    QString m_primaryModelKey;
    QStringList m_fallbackChainEnabledKeys;
    // No setter exists for this field, so the value it is loaded with lasts until the store is
    // destroyed.
    bool m_autoSwitchOnRateLimit = false;
    bool m_captureSystemAudio = false;
    bool m_deepAnalysisEnabled = false;
    double m_windowOpacity = 0;
    bool m_overlayCollapsed = false;
    bool m_overlayMiniMode = false;
    bool m_showTooltips = false;
    double m_overlayChatHeight = 0;
    double m_overlayWidth = 0;
    bool m_smartMode = false;
    bool m_usesScreen = false;
    // Kept as the enum so that C++ code inside the class compares values and not strings; only the
    // getter turns it into text. Like other loaded-only settings it has no setter.
    ScreenCaptureScope m_screenCaptureScope = ScreenCaptureScope::fullDisplay;
    bool m_screenWatchEnabled = false;
    bool m_stealthFromScreenShare = false;
    bool m_useKnowledgeBase = false;
    bool m_knowledgeAnswersOptedIn = false;
    bool m_prioritizeResumeInAnswers = false;
    QString m_answerPreferences;
    bool m_semanticSearchEnabled = false;
    bool m_useCloudAssist = false;
    QString m_cloudBaseURL;
    QString m_cloudWebURL;
    QString m_webSearchBaseURL;
    QString m_instantAnswerBaseURL;
    QString m_codeSearchBaseURL;
    bool m_useCloudKnowledge = false;
    bool m_useCloudSummaryOnExport = false;
    bool m_liveMeetingNotes = false;
    bool m_liveTranscriptionEnabled = false;
    QStringList m_customSTTWords;
    bool m_useServerPromptLayer = false;
    bool m_showPerformanceDetails = false;
    bool m_hasCompletedOnboarding = false;
    bool m_recordingConsentAcknowledged = false;
    int m_permissionOnboardingCompletedVersion = 0;
    int m_permissionOnboardingSeenVersion = 0;
    bool m_screenRecordingPromptShown = false;
    bool m_accessibilityPromptShown = false;
    bool m_easyMode = false;
    // This field, m_autoAssistFilter, m_autoDrainQueue and m_questionPauseSensitivity are
    // loaded-only, while the answer length and cloud speed between them can change at run time and
    // have signals. Check the property before assuming that a neighbouring field can be set.
    bool m_autoAssistOnQuestions = false;
    SettingValues::AutoAssistFilter m_autoAssistFilter{};
    SettingValues::AnswerLengthPreference m_answerLengthPreference{};
    bool m_autoDrainQueue = false;
    // The empty braces value-initialise the field; for an enum that means zero, whichever
    // enumerator has that number. Reordering the enumerators would change what this placeholder
    // means, so nothing should rely on it before loading.
    SettingValues::CloudSpeedMode m_cloudSpeedMode{};
    SettingValues::QuestionPauseSensitivity m_questionPauseSensitivity{};
    bool m_hasSeenAssistOutlineTip = false;
    QString m_pendingSettingsTab;
    QString m_pendingAdvancedSection;
};
