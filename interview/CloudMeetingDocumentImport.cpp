/*
 * Turns chosen local files into meeting documents by having a cloud service extract their text.
 * The files are all read and checked locally first, then posted one after another, each waiting
 * for the previous answer. An answer must pass the status, JSON, byte count and text length checks
 * before it becomes a document. The first failure ends the run with a text to show, and documents
 * already extracted in that run are dropped.
 */
#include "interview/CloudMeetingDocumentImport.h"

#include "account/AuthService.h"
#include "interview/DocumentFileReader.h"
#include "support/JsonCoding.h"
#include "support/Text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString fallbackText = QStringLiteral("Document could not be safely read.");
const QString invalidAnswerText = QStringLiteral("Invalid document extraction response.");

QByteArray formBody(const QByteArray &boundary, const QString &extension, const QByteArray &bytes)
{
    QByteArray body;
    // Leaves room for the part headers and both boundary lines, so appending a large file need not
    // grow the buffer again.
    body.reserve(bytes.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"document." + extension.toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    // The line break before the closing boundary belongs to the delimiter, not to the file, so it
    // does not add to the byte count the service should report.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

struct Extracted {
    QString text;
    qint64 byteCount = 0;
};

// Returns nothing unless both fields are present with the right type. A byte_count of 12.0 is
// taken as 12, while 12.5 is refused because its whole part differs from it.
std::optional<Extracted> decodeExtracted(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue text = document.object().value("text");
    const QJsonValue count = document.object().value("byte_count");
    // An integer: a JSON number without a fraction.
    if (!text.isString() || !count.isDouble() || count.toDouble() != double(qint64(count.toDouble())))
        return std::nullopt;
    return Extracted{text.toString(), qint64(count.toDouble())};
}

// A body that is not a JSON object yields an undefined detail here, so it ends in the fallback
// text too.
QString refusalText(const QByteArray &body)
{
    const QJsonValue detail = QJsonDocument::fromJson(body).object().value("detail");
    return detail.isString() ? detail.toString() : fallbackText;
}

} // namespace

CloudMeetingDocumentImport::CloudMeetingDocumentImport(AuthService &auth)
    : m_auth(&auth)
{
}

bool CloudMeetingDocumentImport::acceptsExtension(const QString &extension)
{
    // Extensions are compared without the dot and in lower case: "PDF" passes, ".pdf" does not.
    static const QStringList accepted{"pdf", "docx", "txt", "md", "markdown"};
    return accepted.contains(extension.toLower());
}

QCoro::Task<std::expected<QList<MeetingDocument>, QString>>
CloudMeetingDocumentImport::importFiles(QList<MeetingDocument> existing, QList<QUrl> files)
{
    // Only locals past the first suspension: this object may go while a request runs.
    const QPointer<AuthService> auth = m_auth;
    // The existing documents count towards the limits here but are not part of the result.
    auto read = DocumentFileReader::read(existing, files);
    if (!read) co_return std::unexpected(read.error());

    QList<MeetingDocument> documents;
    for (const DocumentFile &file : *read) {
        if (!acceptsExtension(file.extension))
            co_return std::unexpected(QStringLiteral("Use PDF, DOCX, TXT or Markdown."));
        // Checked again for each file, since the service may have been destroyed during the
        // previous file's wait.
        if (!auth) co_return std::unexpected(AuthError::notLoggedIn().description());
        // The header and the body must carry the same boundary; a fresh one for each file makes a
        // clash with its bytes very unlikely.
        const QByteArray boundary = JsonCoding::newUuidText().toLatin1();
        QNetworkRequest request(Http::join(auth->baseURL(), QStringLiteral("v1/meeting-documents/extract")));
        request.setTransferTimeout(requestTimeoutMs);
        // Redirects are followed, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        // Named before the await: GCC 12 mishandles temporaries that live across a suspension.
        const QByteArray verb = "POST";
        const QByteArray body = formBody(boundary, file.extension, file.bytes);
        const auto answer = co_await auth->authorizedData(request, verb, body);
        if (!answer) co_return std::unexpected(answer.error().description());
        if (!answer->isHttp()) {
            // Nothing of ours cancels this request: a cancelled one ran past its time-out.
            if (answer->error == QNetworkReply::OperationCanceledError)
                co_return std::unexpected(QStringLiteral("The request timed out."));
            co_return std::unexpected(answer->errorText);
        }
        if (answer->status != 200) co_return std::unexpected(refusalText(answer->body));
        const auto extracted = decodeExtracted(answer->body);
        if (!extracted)
            co_return std::unexpected(QStringLiteral("The cloud sent an unreadable document extraction answer."));
        // The service must report exactly the size that was sent: 2048 bytes answered with 2047
        // are refused. A text of exactly maxTextCharacters graphemes still passes.
        if (extracted->byteCount != file.bytes.size() || Text::graphemeCount(extracted->text) > maxTextCharacters)
            co_return std::unexpected(invalidAnswerText);
        // A long name is shortened rather than refused, unlike a long text.
        documents.append({QUuid::createUuid(), Text::graphemePrefix(file.name, maxNameCharacters),
                          qint64(file.bytes.size()), extracted->text});
    }
    co_return documents;
}
