#pragma once

#include <QStringList>

// A meeting's recognition vocabulary: the key terms the speech-to-text stream is primed with.
struct STTVocabulary {
    QString modeId = QStringLiteral("general");
    QStringList contextualStrings; // priority order, at most 100, trimmed, unique ignoring case
    int extractedTermCount = 0;    // distinct weighted terms, before the cap and the merge

    bool operator==(const STTVocabulary &) const = default;
};
