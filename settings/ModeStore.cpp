/*
 * Tracks which answer mode is in use: a saved selection, and a session mode that takes its place
 * while one is set. The constructor reads the stored values once and holds them in memory. A
 * selection from outside goes through setActive(), which checks the id and then changes either the
 * session mode or the saved one. Readers get the outcome from activeMode(), which falls back when
 * the id isn't found. The first store built also serves as the shared instance for C++ and QML.
 */
#include "settings/ModeStore.h"

#include "platform/UserDefaults.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// Not an owning pointer: the first live store sets it and that same store's destructor clears it.
ModeStore *sharedStore = nullptr;
const QString activeModeKey = QStringLiteral("activeAssistModeId");

// Each collection decodes whole or stays empty: one bad entry drops all of it.
std::optional<QJsonObject> jsonObject(const std::optional<QByteArray> &data)
{
    if (!data) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

QHash<QString, ModeStore::ResearchOverride> researchOverrides(const std::optional<QByteArray> &data)
{
    QHash<QString, ModeStore::ResearchOverride> overrides;
    const auto object = jsonObject(data);
    if (!object) return overrides;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // A value that isn't an object turns into an empty object here, so it fails the check
        // below just like an entry with a missing switch.
        const QJsonObject entry = it.value().toObject();
        if (!entry.value("webSearchEnabled").isBool() || !entry.value("gitSearchEnabled").isBool()) return {};
        overrides.insert(it.key(),
                         {entry.value("webSearchEnabled").toBool(), entry.value("gitSearchEnabled").toBool()});
    }
    return overrides;
}

QHash<QString, QString> meetingContexts(const std::optional<QByteArray> &data)
{
    QHash<QString, QString> contexts;
    const auto object = jsonObject(data);
    if (!object) return contexts;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // Tested first because toString() would turn a number into an empty string and hide the
        // bad entry.
        if (!it.value().isString()) return {};
        contexts.insert(it.key(), it.value().toString());
    }
    return contexts;
}

} // namespace

// The id that selectableModeId() gives is kept in memory only; the stored one stays as it was
// until the next selection.
ModeStore::ModeStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_activeModeId(AssistMode::selectableModeId(defaults.stringValue(activeModeKey)))
{
    if (const auto data = defaults.dataValue(QStringLiteral("customAssistModes")))
        m_customModes = AssistMode::listFromJson(*data).value_or(QList<AssistMode>());
    m_researchOverrides = researchOverrides(defaults.dataValue(QStringLiteral("assistModeResearchOverrides")));
    m_meetingContextOverrides =
        meetingContexts(defaults.dataValue(QStringLiteral("assistModeMeetingContextOverrides")));
    // A second store built while the first is alive doesn't replace it.
    if (!sharedStore) sharedStore = this;
}

ModeStore::~ModeStore()
{
    if (sharedStore == this) sharedStore = nullptr;
}

ModeStore *ModeStore::shared()
{
    return sharedStore;
}

// Gives null until a store exists, so build one before the engine first asks for the singleton.
// C++ ownership keeps the engine from deleting an object it didn't create.
ModeStore *ModeStore::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(sharedStore, QJSEngine::CppOwnership);
    return sharedStore;
}

// Takes the id unchecked, unlike setActive().
void ModeStore::setActiveModeId(const QString &id)
{
    m_activeModeId = id;
    m_defaults.setValue(activeModeKey, id);
    emit activeModeChanged();
}

void ModeStore::setSessionModeID(const std::optional<QString> &id)
{
    if (m_sessionModeID == id) return;
    m_sessionModeID = id;
    emit sessionModeChanged();
    // The current id, name and icon depend on the session's mode, so their notify signal must
    // follow too.
    emit activeModeChanged();
}

// Tries the wanted id first, then "interview", then takes the first mode, so the list must not be
// empty. For an unknown id "x" the first pass finds nothing and the second returns the interview
// mode.
AssistMode ModeStore::activeMode() const
{
    const QString id = m_sessionModeID.value_or(m_activeModeId);
    const QList<AssistMode> modes = allModes();
    for (const QString &candidate : {id, QStringLiteral("interview")}) {
        for (const AssistMode &mode : modes)
            if (mode.id == candidate) return mode;
    }
    return modes.first();
}

// The user's own modes are searched first, so one that shares an id with a built-in mode wins.
std::optional<AssistMode> ModeStore::mode(const QString &id) const
{
    for (const QList<AssistMode> &modes : {m_customModes, builtInModes()}) {
        for (const AssistMode &candidate : modes)
            if (candidate.id == id) return effectiveMode(candidate);
    }
    return std::nullopt;
}

// Works on its own copy, so the stored lists keep their original switches.
AssistMode ModeStore::effectiveMode(AssistMode mode) const
{
    if (const auto it = m_researchOverrides.constFind(mode.id); it != m_researchOverrides.constEnd()) {
        mode.webSearchEnabled = it->webSearchEnabled;
        mode.gitSearchEnabled = it->gitSearchEnabled;
    }
    return mode;
}

void ModeStore::setActive(const QString &id)
{
    const auto known = [&id](const QList<AssistMode> &modes) {
        return std::any_of(modes.begin(), modes.end(), [&id](const AssistMode &mode) { return mode.id == id; });
    };
    if (!known(builtInModes()) && !known(m_customModes)) return;
    // During a session only the session's mode changes and nothing is saved, so the earlier
    // selection applies again once the session id is cleared.
    if (m_sessionModeID) {
        m_sessionModeID = id;
        emit sessionModeChanged();
        emit activeModeChanged();
    } else {
        setActiveModeId(id);
    }
    // Runs after the current work, naming the mode that is active by then.
    QTimer::singleShot(0, this, [this] {
        emit statusLineRequested(QStringLiteral("Mode: %1 — ready for Assist").arg(activeMode().name));
    });
}
