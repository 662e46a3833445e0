#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// Runs `job` on `pool` and gives its result as a future that a coroutine can co_await (QCoroFuture).
// A pool limited to one thread runs its jobs one after another, in the order they were queued.
template <typename Job> auto runInPool(QThreadPool &pool, Job job) -> QFuture<std::invoke_result_t<Job>>
{
    using Result = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            job();
        } else {
            promise->addResult(job());
        }
        promise->finish();
    });
    return future;
}
