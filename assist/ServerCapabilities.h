#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QUrl>

#include <optional>

class UserDefaults;

// What the answer service said it supports ("evidence", "documents_full", "revision", "quick_action"),
// shaping the requests the client sends. The set is kept in the user defaults with the base address that
// answered, and that address is not asked again, in this run or later ones, until the address changes: a
// capability endpoint that fails later must not hold up answers. Final answers may add names.
class ServerCapabilities {
public:
    static inline const QString namesKey = QStringLiteral("Quillet.serverCapabilities.v1");
    static inline const QString baseURLKey = QStringLiteral("Quillet.serverCapabilitiesBaseURL.v1");

    explicit ServerCapabilities(UserDefaults &defaults);

    bool needsNegotiation(const QUrl &baseURL) const;
    bool supportsEvidence() const { return contains(QStringLiteral("evidence")); }
    bool supportsFullDocuments() const { return contains(QStringLiteral("documents_full")); }
    bool supportsRevision() const { return contains(QStringLiteral("revision")); }
    QString quickActionSource() const;
    QSet<QString> advertised() const;

    // Takes up the "capabilities" list of an answer: names are only added.
    void record(const std::optional<QJsonObject> &answer);
    // Stores the answer of a negotiation with `baseURL`: the set becomes exactly its list.
    void replaceCapabilities(const std::optional<QJsonObject> &answer, const QUrl &baseURL);

private:
    bool contains(const QString &name) const;
    void persist(const QSet<QString> &names);

    UserDefaults &m_defaults;
    mutable QMutex m_lock;
    QSet<QString> m_advertised;
    std::optional<QString> m_negotiatedBaseURL;
};
