#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The grounding material of one answer: the meeting setup, its documents, live search results, the
// transcript and a recent screen selection. Sent as the structured "evidence" object to a service that
// takes it, else folded into the plain context text. Documents and search results are untrusted material.
struct AssistEvidence {
    struct Document {
        QString name;
        QString text;
        bool complete = false; // the whole document, not an excerpt

        bool operator==(const Document &) const = default;
    };

    QString resume;
    QString role;
    QString company;
    QString jobDescription;
    QList<Document> documents;
    QString liveSearch;
    QString transcript;
    QString previousSelection;
    std::optional<QList<Document>> legacyDocuments; // excerpts for services without whole documents

    bool isEmpty() const;
    QJsonObject payload(bool supportsFullDocuments) const;
    QString legacyContext(int maxChars) const;
    // The newest lines of a transcript within a budget of code points, a marker in place of older ones.
    static QString transcriptForTransport(const QString &transcript, int maxCodePoints);

    bool operator==(const AssistEvidence &) const = default;
};
