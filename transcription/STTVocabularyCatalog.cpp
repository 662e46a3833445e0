/*
 * Reads the vocabulary JSON into a Root and answers term queries from it. decode() is all or
 * nothing, and shared() hands its result, even an absent one, to the constructor, so later queries
 * only test whether a root exists. Merged term lists are joined in priority order, and mergeUnique
 * keeps the first spelling of each term. Corrections take a separate path, where catalog entries
 * overlay the given rules.
 */
#include "transcription/STTVocabularyCatalog.h"

#include "support/JsonCoding.h"
#include "support/Text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

std::optional<QList<HomophoneFix>> decodeHomophones(const QJsonValue &value)
{
    // An absent list is valid and means no corrections, whereas a single malformed entry makes
    // decode() reject the whole catalog.
    if (JsonCoding::isAbsent(value)) return QList<HomophoneFix>();
    if (!value.isArray()) return std::nullopt;
    QList<HomophoneFix> fixes;
    for (const QJsonValue &element : value.toArray()) {
        const QJsonObject fix = element.toObject();
        if (!element.isObject() || !fix.value("pattern").isString() || !fix.value("replace").isString())
            return std::nullopt;
        fixes.append({fix.value("pattern").toString(), fix.value("replace").toString()});
    }
    return fixes;
}

} // namespace

const QStringList STTVocabularyCatalog::fallbackCore = {
    "JavaScript", "TypeScript", "React", "virtual DOM", "useState",  "useEffect",
    "hooks",      "DOM",        "API",   "closure",     "interview",
};

std::optional<STTVocabularyCatalog::Root> STTVocabularyCatalog::decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // This key and the templates below are checked for type only; their values are not kept in
    // Root.
    const QJsonValue version = object.value("version");
    if (!JsonCoding::isAbsent(version) && !version.isString()) return std::nullopt;
    const QJsonValue templates = object.value("phrase_templates");
    if (!JsonCoding::isAbsent(templates) && !JsonCoding::stringArray(templates)) return std::nullopt;

    Root root;
    const auto core = JsonCoding::stringArray(object.value("core"));
    if (!core || !object.value("modes").isObject()) return std::nullopt;
    root.core = *core;
    const QJsonObject modes = object.value("modes").toObject();
    for (auto it = modes.begin(); it != modes.end(); ++it) {
        const auto terms = JsonCoding::stringArray(it.value());
        if (!terms) return std::nullopt;
        root.modes.insert(it.key(), *terms);
    }
    const auto homophones = decodeHomophones(object.value("homophones"));
    if (!homophones) return std::nullopt;
    root.homophones = *homophones;
    return root;
}

STTVocabularyCatalog::STTVocabularyCatalog(std::optional<Root> root)
    : m_root(std::move(root))
{
}

const STTVocabularyCatalog &STTVocabularyCatalog::shared()
{
    // A function-local static is initialised once, even with concurrent first callers. If the
    // resource cannot be opened or decoded, the fallback stays in use for the life of the process.
    static const STTVocabularyCatalog catalog([]() -> std::optional<Root> {
        QFile file(QStringLiteral(":/stt-vocabulary.json"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return decode(file.readAll());
    }());
    return catalog;
}

QStringList STTVocabularyCatalog::coreTerms() const
{
    return m_root ? m_root->core : fallbackCore;
}

QStringList STTVocabularyCatalog::modeTerms(const QString &modeId) const
{
    // An unknown mode yields an empty list, not an error.
    return m_root ? m_root->modes.value(modeId) : QStringList();
}

QStringList STTVocabularyCatalog::allKeyterms(const QString &modeId) const
{
    return mergeUnique(coreTerms() + modeTerms(modeId));
}

QStringList STTVocabularyCatalog::contextualStrings(const QString &modeId, const QStringList &extra, int limit) const
{
    // mid() takes a negative length as everything to the end, so a negative limit is raised to 0
    // and gives an empty list.
    return mergeUnique(extra + allKeyterms(modeId)).mid(0, std::max(limit, 0));
}

QList<HomophoneFix> STTVocabularyCatalog::homophoneFixes(const QList<HomophoneFix> &rules) const
{
    // Recording under an existing pattern replaces its replacement but keeps its place, so the order
    // among equal lengths is: rules in their order, then new catalog patterns in file order.
    QList<HomophoneFix> fixes;
    // Holds positions, which stay valid while the list grows. Rules a to x and b to y, overlaid
    // with catalog entries b to z and c to w, give a to x, b to z, c to w before sorting.
    QHash<QString, qsizetype> indexOfPattern;
    auto record = [&](const HomophoneFix &fix) {
        if (const auto it = indexOfPattern.constFind(fix.pattern); it != indexOfPattern.cend()) {
            fixes[*it].replacement = fix.replacement;
            return;
        }
        indexOfPattern.insert(fix.pattern, fixes.size());
        fixes.append(fix);
    };
    for (const HomophoneFix &fix : rules)
        record(fix);
    if (m_root) {
        for (const HomophoneFix &fix : m_root->homophones)
            record(fix);
    }
    // Sorting has to come last: it moves entries, which would make the recorded positions wrong.
    sortLongestPatternFirst(fixes);
    return fixes;
}

QStringList STTVocabularyCatalog::mergeUnique(const QStringList &terms)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &term : terms) {
        const QString trimmed = term.trimmed();
        if (trimmed.isEmpty()) continue;
        const QString key = Text::lowercased(trimmed);
        // The first spelling wins: " React ", "react" and a blank string reduce to "React".
        if (seen.contains(key)) continue;
        seen.insert(key);
        result.append(trimmed);
    }
    return result;
}
