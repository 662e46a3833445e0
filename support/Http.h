#pragma once

#include "support/CancelToken.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroTask>

class QNetworkAccessManager;

// One finished HTTP exchange: the status (0 when no HTTP answer came) and the body, or the transport
// error that stopped it.
struct HttpResult {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QList<QNetworkReply::RawHeaderPair> headers; // of the HTTP answer

    QByteArray header(QByteArrayView name) const; // case-insensitive; empty when absent
    bool isHttp() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

namespace Http {

// Base address and path joined as strings: QUrl::resolved would drop the base's last path segment.
QUrl join(const QUrl &base, const QString &path);
// Credentials (tokens, codes, verifiers) travel only over https or to this machine.
bool allowsCredentials(const QUrl &url);

QNetworkRequest jsonRequest(const QUrl &url, int timeoutMs);

// Marks a request that must leave exactly once. When a connection closes before the answer's head, the
// network stack sends the same request again by itself (a kept-alive connection the server dropped);
// for a marked request that ends the reply with ContentReSendError instead, so the caller decides.
QNetworkRequest sentOnce(QNetworkRequest request);
// Starts the request: a marked one with a body the stack can read only once.
QNetworkReply *start(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &verb,
                     const QByteArray &body);
// The same with a body read from an open, seekable device of known size, which the reply then owns.
QNetworkReply *start(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &verb, QIODevice *body);

QCoro::Task<HttpResult> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb,
                             QByteArray body = {}, CancelToken token = {});

} // namespace Http
