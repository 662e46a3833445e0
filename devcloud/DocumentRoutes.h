#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace devcloud {

class DevCloudServer;

// The stand-in's meeting document extraction. Tests set the answer's text or byte count in place of the
// real ones, and script faults (statuses, delays, dropped connections) with DevCloudServer::script.
class DocumentState : public QObject {
    Q_OBJECT
public:
    std::optional<QString> text;          // answered instead of the extracted text
    std::optional<qint64> byteCount;      // answered instead of the received file's size
    qint64 maxFileBytes = 10 * 1'048'576; // larger files get a 413
    int extracted = 0;                    // documents answered with 200
};

// POST /v1/meeting-documents/extract (a multipart form with one "file" part), behind the bearer token;
// control: POST /_devcloud/documents {"text", "byte_count" (null restores the real one), "max_file_bytes"}.
DocumentState *installDocumentRoutes(DevCloudServer &server);

} // namespace devcloud
