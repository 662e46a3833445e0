/*
 * Turns a typed address into a URL and downloads the document behind it as trimmed UTF-8 text,
 * named after the URL's path. The two steps are separate: downloadText takes a ready QUrl and does
 * not check its scheme, so a typed address goes through normalizeURLString first. A download that
 * fails ends as an ImportError, whose description() gives the text to show.
 */
#include "knowledge/RemoteDocumentImporter.h"

#include "support/SignalOrDestroyed.h"
#include "support/Text.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

namespace RemoteDocumentImporter {

namespace {

using Failure = std::unexpected<ImportError>;

} // namespace

QString ImportError::description() const
{
    switch (kind) {
    case Kind::downloadFailed:
        return message;
    case Kind::invalidURL:
        return QStringLiteral("Enter a valid http(s) URL.");
    case Kind::empty:
        return QStringLiteral("Downloaded file has no text.");
    case Kind::cancelled:
        return QStringLiteral("Import cancelled.");
    }
    return message;
}

std::optional<QUrl> normalizeURLString(const QString &text)
{
    QString address = Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
    if (address.contains(QLatin1String("github.com")) && address.contains(QLatin1String("/blob/"))) {
        const QString raw = QStringLiteral("https://raw.githubusercontent.com/");
        address.replace(QLatin1String("https://github.com/"), raw);
        address.replace(QLatin1String("http://github.com/"), raw);
        address.replace(QLatin1String("/blob/"), QLatin1String("/"));
    }
    // Strict mode refuses a malformed address instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    // The scheme as typed: QUrl lower-cases it, and only one beginning with a lower-case "http" passes.
    if (!address.startsWith(QLatin1String("http"))) return std::nullopt;
    return url;
}

QCoro::Task<std::expected<Downloaded, ImportError>> downloadText(QNetworkAccessManager &network, QUrl url,
                                                                 CancelToken token)
{
    if (token.isCancelled()) co_return Failure(ImportError{ImportError::Kind::cancelled, {}});
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("User-Agent", "Quillet/1.8.2");
    // The pointer turns null if the reply is destroyed during the wait, which the check after it
    // relies on.
    const QPointer<QNetworkReply> reply = network.get(request);
    token.abortOnCancel(reply);
    bool tooLarge = false;
    // The total is -1 while the size is unknown, so the bytes received are checked too. The flag
    // tells this abort from other failures.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply](qint64 received, qint64 total) {
        if (received > maxBodyBytes || total > maxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A reply that has already finished does not emit finished again, so waiting for it would
    // never end.
    if (!reply->isFinished()) {
        SignalOrDestroyed finished(reply.data(), &QNetworkReply::finished);
        co_await finished;
    }
    // Cancelling comes before the error checks, because an aborted reply also reports a network
    // error.
    if (!reply || token.isCancelled()) co_return Failure(ImportError{ImportError::Kind::cancelled, {}});
    reply->deleteLater();
    if (tooLarge)
        co_return Failure(ImportError{ImportError::Kind::downloadFailed,
                                      QStringLiteral("The document is larger than %1 MB.").arg(maxBodyBytes >> 20)});
    // Without an HTTP status this is 0, which the check below refuses. Testing the status first
    // gives "HTTP 404" rather than Qt's own error text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 399)
        co_return Failure(ImportError{ImportError::Kind::downloadFailed, QStringLiteral("HTTP %1").arg(status)});
    if (reply->error() != QNetworkReply::NoError || status == 0)
        co_return Failure(ImportError{ImportError::Kind::downloadFailed, reply->errorString()});

    // The whole body is decoded in one call. Bytes that are not valid UTF-8 end as Kind::empty,
    // like a blank document.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString body = decoder.decode(reply->readAll());
    if (decoder.hasError()) co_return Failure(ImportError{ImportError::Kind::empty, {}});
    const QString text = Text::trimmed(body, Text::Trim::whitespacesAndNewlines);
    if (text.isEmpty()) co_return Failure(ImportError{ImportError::Kind::empty, {}});
    // Only the last extension goes: "/docs/notes.v2.md" gives "notes.v2", while "/docs/" gives no
    // name.
    QString name = QFileInfo(url.path()).completeBaseName();
    if (name.isEmpty()) name = QStringLiteral("web-import");
    co_return Downloaded{name, text};
}

} // namespace RemoteDocumentImporter
