#include "support/Http.h"

#include <QHostAddress>
#include <QNetworkAccessManager>

#include <QCoroNetworkReply>

#include <memory>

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
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network.sendCustomRequest(request, verb, body),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    token.abortOnCancel(reply.get());
    if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (result.status == 0) {
        result.error = reply->error();
        result.errorText = reply->errorString();
    }
    co_return result;
}

} // namespace Http
