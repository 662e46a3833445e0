#include "support/Http.h"

#include "support/Logging.h"
#include "support/SignalOrDestroyed.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>

#include <QPointer>

#include <cstring>

QByteArray HttpResult::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

namespace {

constexpr auto sentOnceAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);

// A body that can be read once and never rewound: the stack cannot resend what it cannot read again.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *target, qint64 size) override
    {
        const qint64 count = std::min(size, qint64(m_data.size()) - m_read);
        std::memcpy(target, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Logs the request once it ends. Only the path: a query may hold a code or token, and headers and
// bodies are never logged at all.
void logWhenFinished(QNetworkReply *reply, const QByteArray &verb)
{
    if (!lcHttp().isDebugEnabled()) return;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, verb, path = reply->request().url().path(), elapsed] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 0)
                qCDebug(lcHttp).noquote() << verb << path << status << elapsed.elapsed() << "ms";
            else
                qCDebug(lcHttp).noquote() << verb << path << "failed:" << reply->error() << elapsed.elapsed() << "ms";
        });
}

} // namespace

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

QNetworkRequest sentOnce(QNetworkRequest request)
{
    request.setAttribute(sentOnceAttribute, true);
    return request;
}

QNetworkReply *start(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &verb,
                     const QByteArray &body)
{
    if (!request.attribute(sentOnceAttribute).toBool()) {
        QNetworkReply *reply = network.sendCustomRequest(request, verb, body);
        logWhenFinished(reply, verb);
        return reply;
    }
    // With its length known and buffering off, the stack reads the body straight from the device.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new OneShotBody(body);
    QNetworkReply *reply = network.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    logWhenFinished(reply, verb);
    return reply;
}

QNetworkReply *start(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &verb, QIODevice *body)
{
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    // Read from the device as it is sent, never copied into memory whole.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply *reply = network.sendCustomRequest(request, verb, body);
    body->setParent(reply);
    logWhenFinished(reply, verb);
    return reply;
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
    const QPointer<QNetworkReply> reply = start(network, request, verb, body);
    token.abortOnCancel(reply);
    if (!reply->isFinished()) {
        SignalOrDestroyed finished(reply.data(), &QNetworkReply::finished);
        co_await finished;
    }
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
