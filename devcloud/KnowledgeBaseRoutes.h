#pragma once

#include <QJsonArray>
#include <QObject>

namespace devcloud {

class DevCloudServer;

// The stand-in's copy of the account's knowledge library: what the last upload held. Tests read it, or
// preset the counts the stats answer gives, and script faults with DevCloudServer::script.
class KnowledgeBaseState : public QObject {
    Q_OBJECT
public:
    QJsonArray documents; // as the last upload sent them
    QJsonArray chunks;
    qint64 embeddedChunks = 0; // the chunks of an upload that asked for embedding
    qint64 retrievalLogs = 0;
    int uploads = 0; // uploads answered with 200
};

// POST /v1/kb/sync {"documents": [...], "chunks": [...], "embed": bool} and GET /v1/kb/stats, behind the
// bearer token; control: POST /_devcloud/kb {"documents", "chunks" (arrays stored as if uploaded),
// "embedded_chunks", "retrieval_logs"} answers with the stored library and the upload count.
KnowledgeBaseState *installKnowledgeBaseRoutes(DevCloudServer &server);

} // namespace devcloud
