#include "support/EventLoopPass.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <QCoroFuture>

#include <memory>

namespace EventLoopPass {

QCoro::Task<> queuedCallsRan(QObject *context)
{
    auto barrier = std::make_shared<QPromise<void>>();
    QFuture<void> ran = barrier->future();
    barrier->start();
    // A call queued behind the ones already waiting runs after them. Only the call holds the promise:
    // dropped unrun (context gone), it finishes the promise as it goes, so the caller never hangs.
    QMetaObject::invokeMethod(
        context, [barrier = std::move(barrier)] { barrier->finish(); }, Qt::QueuedConnection);
    co_await ran;
}

} // namespace EventLoopPass
