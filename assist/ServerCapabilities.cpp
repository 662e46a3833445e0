/*
 * Keeps the set of names a server advertised, in memory behind a mutex and in the user defaults.
 * Construction loads the set and the address it was negotiated with; a negotiation replaces both,
 * while later answers only enlarge the set. Queries read the copy in memory.
 */
#include "assist/ServerCapabilities.h"

#include "platform/UserDefaults.h"
#include "support/JsonCoding.h"

#include <algorithm>

namespace {

std::optional<QStringList> capabilityNames(const std::optional<QJsonObject> &answer)
{
    if (!answer) return std::nullopt;
    return JsonCoding::stringArray(answer->value(QLatin1String("capabilities")));
}

QStringList sortedNames(const QSet<QString> &names)
{
    // The iteration order of a QSet can differ between runs; sorting stores the same list for the
    // same names.
    QStringList list(names.begin(), names.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

ServerCapabilities::ServerCapabilities(UserDefaults &defaults)
    : m_defaults(defaults)
{
    const QStringList stored = defaults.stringListValue(namesKey).value_or(QStringList());
    m_advertised = QSet<QString>(stored.begin(), stored.end());
    m_negotiatedBaseURL = defaults.stringValue(baseURLKey);
}

bool ServerCapabilities::needsNegotiation(const QUrl &baseURL) const
{
    const QMutexLocker locker(&m_lock);
    // An empty optional means no negotiation is stored yet. Addresses are compared as exact
    // strings, so one that differs only by a trailing slash counts as new.
    return !m_negotiatedBaseURL || *m_negotiatedBaseURL != baseURL.toString();
}

QString ServerCapabilities::quickActionSource() const
{
    return contains(QStringLiteral("quick_action")) ? QStringLiteral("quick_action") : QStringLiteral("typed");
}

QSet<QString> ServerCapabilities::advertised() const
{
    const QMutexLocker locker(&m_lock);
    return m_advertised;
}

bool ServerCapabilities::contains(const QString &name) const
{
    const QMutexLocker locker(&m_lock);
    return m_advertised.contains(name);
}

void ServerCapabilities::record(const std::optional<QJsonObject> &answer)
{
    const auto names = capabilityNames(answer);
    if (!names) return;
    QSet<QString> grown;
    {
        const QMutexLocker locker(&m_lock);
        const qsizetype before = m_advertised.size();
        for (const QString &name : *names)
            m_advertised.insert(name);
        // Insertion can only enlarge the set, so an equal size means that no name was new and
        // nothing needs writing.
        if (m_advertised.size() == before) return;
        grown = m_advertised;
    }
    persist(grown);
}

void ServerCapabilities::replaceCapabilities(const std::optional<QJsonObject> &answer, const QUrl &baseURL)
{
    // A missing answer empties the set, yet the address is still stored below, so
    // needsNegotiation() turns false for it.
    const QStringList names = capabilityNames(answer).value_or(QStringList());
    const QSet<QString> replaced(names.begin(), names.end());
    {
        const QMutexLocker locker(&m_lock);
        m_advertised = replaced;
        m_negotiatedBaseURL = baseURL.toString();
    }
    persist(replaced);
    m_defaults.setValue(baseURLKey, baseURL.toString());
}

void ServerCapabilities::persist(const QSet<QString> &names)
{
    m_defaults.setValue(namesKey, sortedNames(names));
}
