#include "support/Http.h"

#include <QHostAddress>
#include <QNetworkAccessManager>

#include <QCoroSignal>

#include <QPointer>

QByteArray HttpResult::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

namespace Http {

QUrl join(const QUrl &base, const QString &path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return QUrl(text + QLatin1Char('/') + tail, QUrl::StrictMode);
}

bool allowsCredentials(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("ws")) return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkRequest jsonRequest(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QCoro::Task<HttpResult> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body,
                             CancelToken token)
{
    HttpResult result;
    if (token.isCancelled()) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorText = QStringLiteral("Operation canceled");
        co_return result;
    }
    // The manager owns its replies and may delete this one first (when it goes away itself).
    const QPointer<QNetworkReply> reply = network.sendCustomRequest(request, verb, body);
    token.abortOnCancel(reply);
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorText = QStringLiteral("Operation canceled");
        co_return result;
    }
    reply->deleteLater();
    result.body = reply->readAll();
    // Codes below 100 are transport failures (refused, closed, timed out, cancelled...): whatever head
    // arrived before the connection broke, there is no answer to judge.
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) {
        result.error = error;
        result.errorText = reply->errorString();
        co_return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.headers = reply->rawHeaderPairs();
    if (result.status == 0) {
        result.error = error;
        result.errorText = reply->errorString();
    }
    co_return result;
}

} // namespace Http
