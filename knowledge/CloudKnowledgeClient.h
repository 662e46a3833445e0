#pragma once

#include "knowledge/KnowledgeChunk.h"
#include "knowledge/KnowledgeChunkFile.h"
#include "knowledge/KnowledgeDocument.h"
#include "support/CancelToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <expected>
#include <optional>

class AuthService;
class QNetworkAccessManager;

// Why a request to the cloud knowledge base failed; the text is what the user reads.
struct CloudKnowledgeError {
    enum class Kind {
        server,        // an answer outside 200–299: its "detail" text, or the fallback
        account,       // no usable session or token; nothing was sent
        transport,     // no answer: offline, unreachable, timed out, cancelled
        invalidAnswer, // a 2xx answer that is not the expected JSON, or too large to read
    };
    Kind kind = Kind::server;
    QString text;

    QString description() const { return text; }
    bool operator==(const CloudKnowledgeError &) const = default;
};

// The one client of the cloud's copy of the knowledge library: uploads the whole library in one request
// and reads the copy's counts. It keeps no state and never refuses a call; one upload at a time is the
// caller's to guard. The bearer token travels only over https or to this machine, and nothing is retried
// (a 401 fails like any other status).
class CloudKnowledgeClient {
public:
    static constexpr int requestTimeoutMs = 60'000;
    // Both answers are a handful of numbers: anything near this size is not one of them.
    static constexpr qint64 maxAnswerBytes = 1'048'576;

    struct SyncResponse {
        bool ok = false;
        qint64 documents = 0;
        qint64 chunks = 0;
        std::optional<qint64> embeddedChunks;

        static std::expected<SyncResponse, CloudKnowledgeError> fromJson(const QByteArray &json);
        bool operator==(const SyncResponse &) const = default;
    };

    struct Stats {
        qint64 documents = 0;
        qint64 chunks = 0;
        std::optional<qint64> embeddedChunks;
        std::optional<qint64> retrievalLogs;

        static std::expected<Stats, CloudKnowledgeError> fromJson(const QByteArray &json);
        bool operator==(const Stats &) const = default;
    };

    CloudKnowledgeClient(AuthService &auth, QNetworkAccessManager &network);

    // POST v1/kb/sync with the documents (in the order given: newest first) and every chunk (library order).
    QCoro::Task<std::expected<SyncResponse, CloudKnowledgeError>>
    syncFromLocal(QList<KnowledgeDocument> documents, QList<KnowledgeChunk> chunks, CancelToken token = {});
    // The same for a library whose chunks come in runs (KnowledgeStore::chunkSources): with a large
    // document's chunk file among them, the body is written beside that file on the thread pool, a chunk at
    // a time, and sent from there, so it is never held in memory. The same bytes either way.
    QCoro::Task<std::expected<SyncResponse, CloudKnowledgeError>>
    syncLibrary(QList<KnowledgeDocument> documents, QList<KnowledgeChunkFile::Source> sources, CancelToken token = {});
    // GET v1/kb/stats.
    QCoro::Task<std::expected<Stats, CloudKnowledgeError>> fetchStats(CancelToken token = {});

    // {"documents": [...], "chunks": [...], "embed": true}; local embeddings and paths are never sent.
    static QJsonObject syncBody(const QList<KnowledgeDocument> &documents, const QList<KnowledgeChunk> &chunks);
    // What an answer outside 200–299 means: its "detail" when that is a string, else "Knowledge sync failed".
    static CloudKnowledgeError refusal(const QByteArray &body);

private:
    struct Answer {
        QByteArray body; // of a 2xx answer
    };
    // `bodyFile`, when given, is sent in place of `body` and removed.
    QCoro::Task<std::expected<Answer, CloudKnowledgeError>> send(QString path, QByteArray verb, QByteArray body,
                                                                 CancelToken token, QString bodyFile = {});

    QPointer<AuthService> m_auth;
    QNetworkAccessManager &m_network;
};
