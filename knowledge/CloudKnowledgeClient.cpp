/*
 * Sends the knowledge library as one JSON body, asks for the cloud copy's counts, and turns each
 * outcome into a value or a CloudKnowledgeError. Requests go through send, which gets the token,
 * checks the address, waits for the reply and sorts failures into kinds; only a 2xx body comes
 * back, for fromJson to parse. syncLibrary builds the body in memory through syncFromLocal, or as
 * a file through writeBodyFile on the thread pool. Both ways share documentArray and chunkObject,
 * so a field changed there changes in both.
 */
#include "knowledge/CloudKnowledgeClient.h"

#include "account/AuthService.h"
#include "support/Http.h"
#include "support/JsonCoding.h"
#include "support/PoolJob.h"
#include "support/SignalOrDestroyed.h"
#include "support/WritebackPacer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryFile>

#include <QCoroFuture>

#include <algorithm>

#include <cmath>

namespace {

using Kind = CloudKnowledgeError::Kind;

const QString unreadableAnswer = QStringLiteral("The cloud sent an unreadable knowledge library answer.");
const QString oversizedAnswer = QStringLiteral("The cloud's knowledge library answer was too large to read.");

std::unexpected<CloudKnowledgeError> failure(Kind kind, QString text)
{
    return std::unexpected(CloudKnowledgeError{kind, std::move(text)});
}

// The top-level object of an answer; broken JSON and valid JSON of another shape, such as an
// array, both give nullopt.
std::optional<QJsonObject> answerObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// A JSON number without a fraction that a double holds exactly.
std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // 3 and 3.0 pass, while 3.5 truncates to 3 and fails. The bound is 2^53 and also keeps the
    // cast below within qint64.
    if (number != std::trunc(number) || std::abs(number) > 9007199254740992.0) return std::nullopt;
    return qint64(number);
}

// Absent or null reads as absent; any other value must be an integer. The outer optional is the failure.
std::optional<std::optional<qint64>> optionalInteger(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(key);
    // Three outcomes: a missing key gives an empty inner optional, 7 gives 7, and "7" as a string
    // gives an empty outer one, which makes the whole answer unreadable.
    if (JsonCoding::isAbsent(value)) return std::optional<qint64>();
    const auto number = integer(value);
    if (!number) return std::nullopt;
    return std::optional<qint64>(*number);
}

} // namespace

std::expected<CloudKnowledgeClient::SyncResponse, CloudKnowledgeError>
CloudKnowledgeClient::SyncResponse::fromJson(const QByteArray &json)
{
    const auto object = answerObject(json);
    if (!object) return failure(Kind::invalidAnswer, unreadableAnswer);
    const QJsonValue ok = object->value("ok");
    const auto documents = integer(object->value("documents"));
    const auto chunks = integer(object->value("chunks"));
    const auto embedded = optionalInteger(*object, "embedded_chunks");
    // A missing embedded_chunks is accepted, but one of the wrong type fails the answer just as a
    // missing documents or chunks does.
    if (!ok.isBool() || !documents || !chunks || !embedded) return failure(Kind::invalidAnswer, unreadableAnswer);
    return SyncResponse{ok.toBool(), *documents, *chunks, *embedded};
}

std::expected<CloudKnowledgeClient::Stats, CloudKnowledgeError>
CloudKnowledgeClient::Stats::fromJson(const QByteArray &json)
{
    const auto object = answerObject(json);
    if (!object) return failure(Kind::invalidAnswer, unreadableAnswer);
    const auto documents = integer(object->value("documents"));
    const auto chunks = integer(object->value("chunks"));
    const auto embedded = optionalInteger(*object, "embedded_chunks");
    const auto logs = optionalInteger(*object, "retrieval_logs");
    if (!documents || !chunks || !embedded || !logs) return failure(Kind::invalidAnswer, unreadableAnswer);
    return Stats{*documents, *chunks, *embedded, *logs};
}

CloudKnowledgeClient::CloudKnowledgeClient(AuthService &auth, QNetworkAccessManager &network)
    : m_auth(&auth)
    , m_network(network)
{
}

namespace {

QJsonArray documentArray(const QList<KnowledgeDocument> &documents)
{
    QJsonArray array;
    for (const KnowledgeDocument &document : documents) {
        array.append(QJsonObject{{"id", JsonCoding::uuidText(document.id)},
                                 {"name", document.name},
                                 {"category", KnowledgeCategories::rawValue(document.category)},
                                 {"chunk_count", document.chunkCount}});
    }
    return array;
}

QJsonObject chunkObject(const KnowledgeChunk &chunk)
{
    QJsonObject object{{"id", JsonCoding::uuidText(chunk.id)},
                       {"document_id", JsonCoding::uuidText(chunk.documentId)},
                       {"document_name", chunk.documentName},
                       {"category", KnowledgeCategories::rawValue(chunk.category)},
                       {"text", chunk.text}};
    // Without a title the key is left out, not sent as null.
    if (chunk.title) object.insert("title", *chunk.title);
    return object;
}

// The body syncBody makes, written to a private file in `folder` a chunk at a time: the keys of the top
// object in the order the compact JSON writer gives them. The file's path, or why it could not be written.
std::expected<QString, QString> writeBodyFile(const QString &folder, const QList<KnowledgeDocument> &documents,
                                              const QList<KnowledgeChunkFile::Source> &sources)
{
    QTemporaryFile file(folder + QStringLiteral("/.sync-XXXXXX.json"));
    // The file must outlive this object, since the caller sends it by path. From here on, each
    // failing exit has to remove it by hand.
    file.setAutoRemove(false);
    if (!file.open()) return std::unexpected(file.errorString());
    // Its writeback paced, as the import's files are: syncs elsewhere never wait behind all of it.
    WritebackPacer pacer(file.handle());
    // Flushed before the pacer is told: QFile buffers its writes, and the pacer works on the
    // descriptor, which sees only what has left that buffer.
    const auto write = [&](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size() || !file.flush()) return false;
        pacer.wrote(bytes.size());
        return true;
    };
    bool first = true;
    // Chunks A and B give {"chunks":[A,B],"documents":[...],"embed":true}. The keys stand in
    // sorted order because QJsonObject keeps them so; another order would no longer match the
    // bytes of syncBody.
    bool written = write("{\"chunks\":[");
    // Puts a comma before each chunk but the first, counted across all sources, so the runs join
    // into one array. Once a write fails, written stays false and later calls write nothing; the
    // result also tells readChunks whether to go on.
    const auto put = [&](const KnowledgeChunk &chunk) {
        if (!first) written = written && write(",");
        first = false;
        written = written && write(QJsonDocument(chunkObject(chunk)).toJson(QJsonDocument::Compact));
        return written;
    };
    for (const KnowledgeChunkFile::Source &source : sources) {
        if (source.chunksPath.isEmpty()) {
            // The result of put is not looked at here: a failure stays in written and is reported
            // after the loop.
            for (const KnowledgeChunk &chunk : source.chunks)
                put(chunk);
            continue;
        }
        // A file not as its document's entry says is never sent as that document's chunks.
        const auto read =
            KnowledgeChunkFile::readChunks(source.chunksPath, [&](KnowledgeChunk &&chunk) { return put(chunk); },
                                           {source.chunkCount, source.chunksBytes});
        // The chunks before the bad one are already in the file, so the whole body is dropped
        // rather than sent in part.
        if (!read) {
            file.remove();
            return std::unexpected(read.error());
        }
    }
    written = written && write("],\"documents\":") &&
              write(QJsonDocument(documentArray(documents)).toJson(QJsonDocument::Compact)) &&
              write(",\"embed\":true}") && file.flush();
    if (!written) {
        // Taken before the removal, which can reset the file's error text.
        const QString error = file.errorString();
        file.remove();
        return std::unexpected(error);
    }
    return file.fileName();
}

} // namespace

QJsonObject CloudKnowledgeClient::syncBody(const QList<KnowledgeDocument> &documents,
                                           const QList<KnowledgeChunk> &chunks)
{
    QJsonArray chunkArray;
    for (const KnowledgeChunk &chunk : chunks)
        chunkArray.append(chunkObject(chunk));
    return QJsonObject{{"documents", documentArray(documents)}, {"chunks", chunkArray}, {"embed", true}};
}

// A body that is not a JSON object, such as an HTML error page, has no detail to read and gets the
// fallback text.
CloudKnowledgeError CloudKnowledgeClient::refusal(const QByteArray &body)
{
    const auto object = answerObject(body);
    const QJsonValue detail = object ? object->value("detail") : QJsonValue();
    return {Kind::server, detail.isString() ? detail.toString() : QStringLiteral("Knowledge sync failed")};
}

QCoro::Task<std::expected<CloudKnowledgeClient::SyncResponse, CloudKnowledgeError>>
CloudKnowledgeClient::syncFromLocal(QList<KnowledgeDocument> documents, QList<KnowledgeChunk> chunks, CancelToken token)
{
    // Built before the first suspension: the upload carries the library as it was when it started.
    const QByteArray body = QJsonDocument(syncBody(documents, chunks)).toJson(QJsonDocument::Compact);
    const auto answer = co_await send(QStringLiteral("v1/kb/sync"), QByteArrayLiteral("POST"), body, token);
    if (!answer) co_return std::unexpected(answer.error());
    co_return SyncResponse::fromJson(answer->body);
}

QCoro::Task<std::expected<CloudKnowledgeClient::SyncResponse, CloudKnowledgeError>>
CloudKnowledgeClient::syncLibrary(QList<KnowledgeDocument> documents, QList<KnowledgeChunkFile::Source> sources,
                                  CancelToken token)
{
    // The first source that has a chunk file decides both questions: whether the body goes through
    // a file, and in which folder.
    const auto file = std::find_if(sources.cbegin(), sources.cend(), [](const KnowledgeChunkFile::Source &source) {
        return !source.chunksPath.isEmpty();
    });
    // All chunks are in memory already, so they are joined in source order and sent without a
    // file. An empty source list also ends here and uploads an empty library.
    if (file == sources.cend()) {
        QList<KnowledgeChunk> chunks;
        for (const KnowledgeChunkFile::Source &source : sources)
            chunks += source.chunks;
        auto answer = co_await syncFromLocal(documents, chunks, token);
        co_return answer;
    }
    const QString folder = QFileInfo(file->chunksPath).absolutePath();
    // The lambda holds its own copies of the lists, so the pool thread does not depend on this
    // coroutine or on the client while it writes.
    QFuture<std::expected<QString, QString>> writing =
        runInPool(*QThreadPool::globalInstance(),
                  [folder, documents, sources] { return writeBodyFile(folder, documents, sources); });
    const std::expected<QString, QString> body = co_await writing;
    if (!body)
        co_return failure(Kind::transport,
                          QStringLiteral("The library could not be prepared for upload: ") + body.error());
    // The body argument stays empty because the file takes its place. From this call on send owns
    // the file and removes it, so nothing is cleaned up here.
    const auto answer = co_await send(QStringLiteral("v1/kb/sync"), QByteArrayLiteral("POST"), {}, token, *body);
    if (!answer) co_return std::unexpected(answer.error());
    co_return SyncResponse::fromJson(answer->body);
}

QCoro::Task<std::expected<CloudKnowledgeClient::Stats, CloudKnowledgeError>>
CloudKnowledgeClient::fetchStats(CancelToken token)
{
    const auto answer = co_await send(QStringLiteral("v1/kb/stats"), QByteArrayLiteral("GET"), QByteArray(), token);
    if (!answer) co_return std::unexpected(answer.error());
    co_return Stats::fromJson(answer->body);
}

// The order of steps matters: take over the body file, copy what is needed from the client, get
// the token, check the address, and only then attach the token and send. After the reply, the size
// limit is judged first, then the transport, then the status.
QCoro::Task<std::expected<CloudKnowledgeClient::Answer, CloudKnowledgeError>>
CloudKnowledgeClient::send(QString path, QByteArray verb, QByteArray body, CancelToken token, QString bodyFile)
{
    // Opened at once and its name removed, so it goes with the request whatever becomes of it.
    std::unique_ptr<QFile> bodyDevice;
    if (!bodyFile.isEmpty()) {
        bodyDevice = std::make_unique<QFile>(bodyFile);
        const bool opened = bodyDevice->open(QIODevice::ReadOnly);
        // Removed before the open result is checked, so a file that cannot be opened does not stay
        // behind either. An open file remains readable after its name is gone.
        QFile::remove(bodyFile);
        if (!opened) co_return failure(Kind::transport, bodyDevice->errorString());
    }
    // Only locals past the first suspension: the client may go while a request runs.
    const QPointer<AuthService> auth = m_auth;
    QNetworkAccessManager *network = &m_network;
    if (!auth) co_return failure(Kind::account, AuthError::notLoggedIn().description());
    const auto accessToken = co_await auth->validAccessToken();
    if (!accessToken) co_return failure(Kind::account, accessToken.error().description());
    // Checked again because the service may have been destroyed while the token was being fetched,
    // and its base URL is read next.
    if (!auth) co_return failure(Kind::account, AuthError::notLoggedIn().description());
    const QUrl url = Http::join(auth->baseURL(), path);
    // Must come before the Authorization header is set: an address that fails this check never
    // gets the token.
    if (!Http::allowsCredentials(url))
        co_return failure(Kind::account, QStringLiteral("The Quillet Cloud address must use https."));

    QNetworkRequest request(url);
    // The limit is on a stall, not on the whole transfer: Qt aborts when no bytes move for this
    // long, so a large upload that keeps moving may take longer than 60 seconds.
    request.setTransferTimeout(requestTimeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (verb == "POST") request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    // Catches a cancel that came while the token was being fetched; no reply exists yet that it
    // could abort.
    if (token.isCancelled()) co_return failure(Kind::transport, QStringLiteral("Operation canceled"));

    // release gives up the file device, so Http::start has to take care of it from here. The
    // QPointer turns null if the reply is destroyed during the wait.
    const QPointer<QNetworkReply> reply = bodyDevice ? Http::start(*network, request, verb, bodyDevice.release())
                                                     : Http::start(*network, request, verb, body);
    // Linked before the wait, so a cancel during the transfer ends it and wakes the code below.
    token.abortOnCancel(reply);
    // Stops reading as soon as the answer is known to be too large for what it should be.
    auto oversized = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [oversized, target = reply.data()](qint64 received, qint64 total) {
                         // With a limit of 1048576, a declared total of 2000000 stops the transfer
                         // at the first progress signal. An unknown total is -1 and passes, so
                         // then the received count has to cross the limit. The flag keeps abort
                         // from being called twice.
                         if (*oversized || (received <= maxAnswerBytes && total <= maxAnswerBytes)) return;
                         *oversized = true;
                         // The flag is set first because abort can emit finished within this very
                         // call, and the code waiting for that signal reads the flag.
                         target->abort();
                     });
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished()) {
        SignalOrDestroyed finished(reply.data(), &QNetworkReply::finished);
        co_await finished;
    }
    if (!reply) co_return failure(Kind::transport, QStringLiteral("Operation canceled"));
    // Deletion waits for the event loop, and nothing below suspends, so the reply can still be
    // read to the end of this function.
    reply->deleteLater();
    // Judged before the error code: our own abort also shows up as OperationCanceledError and
    // would otherwise be reported as a time-out.
    if (*oversized) co_return failure(Kind::invalidAnswer, oversizedAnswer);
    // Without a status line the attribute is missing and toInt gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status alone is not enough: a connection lost halfway can have status 200 together with
    // a transport error, and its partial body must not be parsed. A 404 carries a content error
    // above that range and goes on to the status check.
    const QNetworkReply::NetworkError error = reply->error();
    // Below 100 the transport failed (refused, closed, timed out, cancelled): there is no answer to judge.
    if (status == 0 || (error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)) {
        // Our own token was not cancelled: the transfer ran past its time-out.
        if (error == QNetworkReply::OperationCanceledError && !token.isCancelled())
            co_return failure(Kind::transport, QStringLiteral("The request timed out."));
        co_return failure(Kind::transport, reply->errorString());
    }
    const QByteArray answer = reply->readAll();
    // A 401 ends here too, as a server error with the cloud's own text.
    if (status < 200 || status > 299) co_return std::unexpected(refusal(answer));
    co_return Answer{answer};
}
