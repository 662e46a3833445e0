/*
 * Runs stop actions when a token is cancelled; copies of a token share one state, so cancelling
 * any copy reaches them all.
 */
#include "support/CancelToken.h"

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>

void CancelState::cancel()
{
    if (m_cancelled) return;
    // Set before the signal, so handlers see the token as cancelled and a nested cancel() returns
    // at once.
    m_cancelled = true;
    emit cancelled();
}

CancelToken::CancelToken()
    : m_state(std::make_shared<CancelState>())
{
}

void CancelToken::onCancel(QObject *context, std::function<void()> action) const
{
    if (m_state->isCancelled()) {
        action();
        return;
    }
    QObject::connect(m_state.get(), &CancelState::cancelled, context, std::move(action), Qt::SingleShotConnection);
}

void CancelToken::abortOnCancel(QNetworkReply *reply) const
{
    // The reply is also the context, so its destruction removes the connection and the captured
    // pointer is not used afterwards.
    onCancel(reply, [reply] {
        if (reply->isRunning()) reply->abort();
    });
}

void CancelToken::abortOnCancel(QAbstractSocket *socket) const
{
    onCancel(socket, [socket] { socket->abort(); });
}

void CancelToken::abortOnCancel(QWebSocket *socket) const
{
    onCancel(socket, [socket] { socket->abort(); });
}

void CancelToken::stopOnCancel(QTimer *timer) const
{
    onCancel(timer, [timer] { timer->stop(); });
}
