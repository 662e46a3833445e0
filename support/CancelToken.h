#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QNetworkReply;
class QAbstractSocket;
class QWebSocket;
class QTimer;

// The shared state behind a CancelToken. Lives on the thread that created it.
class CancelState : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();
signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A copyable handle that lets an owner stop work it started: a newer request cancels the older one.
// Coroutines cannot be stopped from outside, so long work checks the token or is woken by what it aborts
// (an aborted reply finishes with OperationCanceledError, a closed socket disconnects, a stopped timer
// never fires).
class CancelToken {
public:
    CancelToken();

    void cancel() const { m_state->cancel(); }
    bool isCancelled() const { return m_state->isCancelled(); }

    // Runs `action` once, on `context`'s thread, when the token is cancelled (at once if it already is).
    void onCancel(QObject *context, std::function<void()> action) const;
    void abortOnCancel(QNetworkReply *reply) const;
    void abortOnCancel(QAbstractSocket *socket) const;
    void abortOnCancel(QWebSocket *socket) const;
    void stopOnCancel(QTimer *timer) const;

    // The object whose cancelled() signal fires, for co_await qCoro(...) or connect().
    CancelState *state() const { return m_state.get(); }

private:
    std::shared_ptr<CancelState> m_state;
};
