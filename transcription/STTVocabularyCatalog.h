#pragma once

#include "transcription/HomophoneFix.h"
#include "transcription/STTHomophoneRules.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

// The bundled speech-recognition vocabulary: core terms for every meeting, extra terms per assist mode,
// and its own transcript corrections, which join the homophone rules.
class STTVocabularyCatalog {
public:
    struct Root {
        QStringList core;
        QHash<QString, QStringList> modes;
        QList<HomophoneFix> homophones; // file order
    };

    // Strict: a missing required key or a wrongly typed value anywhere gives nothing.
    static std::optional<Root> decode(const QByteArray &json);
    // Without a catalog the built-in core list stands in and no mode has terms.
    explicit STTVocabularyCatalog(std::optional<Root> root);
    // The bundled resource, read once on first use.
    static const STTVocabularyCatalog &shared();

    QStringList coreTerms() const;
    QStringList modeTerms(const QString &modeId) const;
    QStringList allKeyterms(const QString &modeId) const;
    // `extra` first, then the core and mode terms; trimmed, duplicates ignoring case dropped, at most `limit`.
    QStringList contextualStrings(const QString &modeId, const QStringList &extra, int limit) const;
    // The homophone rules overlaid with the catalog's corrections (same pattern text: the catalog wins),
    // longest pattern first; patterns of equal length keep the order in which they were first recorded.
    QList<HomophoneFix> homophoneFixes(const QList<HomophoneFix> &rules = STTHomophoneRules::supplementalFixes()) const;

    static const QStringList fallbackCore;

private:
    static QStringList mergeUnique(const QStringList &terms);

    std::optional<Root> m_root;
};
