/*
 * Turns the head of an HTTP request into a RequestHead, or into a HeadError with the status to
 * answer. The request line is checked first, then the fields are stored with lower-cased names,
 * and the framing and upgrade flags are derived from those stored fields. The body is not touched
 * here.
 */
#include "devcloud/HttpRequestParser.h"

#include <QUrl>

namespace devcloud {

namespace {

// Looks through comma-separated lists and repeated fields, so "keep-alive, Upgrade" contains
// "upgrade". Names are compared exactly, so `name` must be given in lower case.
bool headerHasToken(const HttpHeaders &headers, QByteArrayView name, QByteArrayView token)
{
    for (const auto &[key, value] : headers) {
        if (key != name) continue;
        for (const QByteArray &part : value.split(',')) {
            if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
        }
    }
    return false;
}

} // namespace

QString normalizePath(QStringView path)
{
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    QString result;
    result.reserve(decoded.size() + 1);
    // Decoding comes first, so an encoded slash merges too: "a%2F/b" becomes "a//b", then "/a/b".
    for (const QChar c : decoded) {
        if (c == u'/' && result.endsWith(u'/')) continue;
        if (result.isEmpty() && c != u'/') result += u'/';
        result += c;
    }
    return result.isEmpty() ? QStringLiteral("/") : result;
}

std::expected<RequestHead, HeadError> parseRequestHead(QByteArrayView head)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[2].startsWith("HTTP/1."))
        return std::unexpected(HeadError{400, "malformed request line"});

    RequestHead result;
    RecordedRequest &request = result.request;
    request.method = requestLine[0].toUpper();

    QByteArray target = requestLine[1];
    if (target.startsWith("http://")) // absolute form: keep the path only
        target = QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toLatin1();
    // The query is cut off before the path is decoded, so an encoded "%3F" stays part of the path.
    const qsizetype question = target.indexOf('?');
    request.path = normalizePath(QString::fromLatin1(target.left(question < 0 ? target.size() : question)));
    if (question >= 0) request.query.setQuery(QString::fromLatin1(target.mid(question + 1)));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon as well as one with an empty name.
        if (colon <= 0) return std::unexpected(HeadError{400, "malformed header field"});
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }

    if (const QByteArray length = request.header("content-length"); !length.isNull()) {
        bool ok = false;
        result.contentLength = length.toLongLong(&ok);
        if (!ok || result.contentLength < 0) return std::unexpected(HeadError{400, "invalid Content-Length"});
    }
    result.chunked = headerHasToken(request.headers, "transfer-encoding", "chunked");
    // HTTP/1.0 closes unless keep-alive is requested; other accepted versions stay open unless
    // close is requested.
    const bool http10 = requestLine[2] == "HTTP/1.0";
    result.keepAlive = http10 ? headerHasToken(request.headers, "connection", "keep-alive")
                              : !headerHasToken(request.headers, "connection", "close");
    // An upgrade needs both fields; either one alone leaves an ordinary request.
    request.webSocket = headerHasToken(request.headers, "upgrade", "websocket") &&
                        headerHasToken(request.headers, "connection", "upgrade");
    return result;
}

} // namespace devcloud
