#pragma once

#include <QList>
#include <QStringList>

#include <optional>

// Everything a vocabulary build reads from the rest of the app, gathered by the caller beforehand so the
// build itself is a pure function. Mode files are read off the main thread (ModeFileTextReader).
struct STTVocabularySources {
    struct KnowledgeChunk {
        QString text;
        std::optional<QString> title;
    };

    QString modeId;
    QStringList customWords;
    QStringList meetingDocumentTexts; // documents attached to the live meeting; empty when none is live
    QStringList modeFileTexts;        // text of each readable file attached to the mode
    bool useKnowledgeBase = true;
    QList<KnowledgeChunk> knowledgeChunks; // the library's chunks in stored order
};
