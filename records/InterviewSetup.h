#pragma once

#include "assist/AssistEvidence.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// One attached document, kept as the text extracted from its file.
struct MeetingDocument {
    QUuid id;
    QString name;
    qint64 byteCount = 0; // size of the file the text came from
    QString text;

    QJsonObject toJson() const;
    static std::optional<MeetingDocument> fromJson(const QJsonObject &object);
    bool operator==(const MeetingDocument &) const = default;
};

struct InterviewSetup;

// The choices of the last interview started, remembered in the account's profile.
struct InterviewPreferences {
    QString modeID;
    QString company;
    QString role;
    QString jobDescription;
    std::optional<bool> audioEnabled;

    InterviewPreferences() = default;
    explicit InterviewPreferences(const InterviewSetup &setup); // long texts cut to their first characters

    QJsonObject toJson() const;
    static std::optional<InterviewPreferences> fromJson(const QJsonObject &object);
    bool operator==(const InterviewPreferences &) const = default;
};

// What the user entered for a meeting; also the account's profile (then with the onboarding fields).
struct InterviewSetup {
    QString modeID = QStringLiteral("interview");
    QString company;
    QString role;
    QString jobDescription;
    QString resume;
    std::optional<qint64> onboardingVersion;
    std::optional<InterviewPreferences> lastInterview;
    std::optional<QList<MeetingDocument>> documents;
    std::optional<bool> scheduledForLater;
    std::optional<QDateTime> scheduledAt;
    std::optional<QString> timeZoneID;
    std::optional<QString> meetingTitle;
    std::optional<bool> audioEnabled;

    bool listensToAudio() const { return audioEnabled.value_or(true); }
    QList<MeetingDocument> attachedDocuments() const { return documents.value_or(QList<MeetingDocument>()); }
    // Every non-blank document whole (its first 100,000 characters).
    QList<AssistEvidence::Document> fullDocuments() const;
    // Per document the passages that share the most content words with `query`, within `maxCharacters` for
    // all documents together.
    QList<AssistEvidence::Document> documentExcerpts(const QString &query, int maxCharacters) const;

    QJsonObject toJson() const;
    static std::optional<InterviewSetup> fromJson(const QJsonObject &object);
    bool operator==(const InterviewSetup &) const = default;
};

struct MeetingDocumentError {
    QString message;
    QString description() const { return message; }
};

// How many and how large documents a meeting takes.
namespace MeetingDocumentPolicy {
inline constexpr int maxDocuments = 5;
inline constexpr qint64 maxFileBytes = 10 * 1'048'576;
inline constexpr qint64 maxTotalBytes = 25 * 1'048'576;
std::expected<void, MeetingDocumentError> validate(const QList<MeetingDocument> &existing,
                                                   const QList<qint64> &additionalBytes);
} // namespace MeetingDocumentPolicy

// The outcome of the checks run before a meeting starts.
struct InterviewReadiness {
    std::optional<InterviewSetup> validatedSetup;
    bool screenWorks = false;
    bool audioWorks = false;
    bool audioDetected = false;
    bool stealthEnabled = false;
    std::optional<QString> error;

    // Audio works (or the checked setup does not listen) and nothing failed.
    bool canStart() const;
    // canStart() for exactly the setup that was checked.
    bool canStart(const InterviewSetup &setup) const;
    bool permissionsPassed() const { return audioWorks; }
};
