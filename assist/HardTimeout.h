#pragma once

#include "support/CancelToken.h"
#include "support/Clock.h"

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// What came first: the operation's value, or the deadline.
template <typename T> struct HardTimeoutResult {
    std::optional<T> value; // empty: timed out

    bool timedOut() const { return !value.has_value(); }
};

template <typename T> using HardTimeoutOperation = std::function<QCoro::Task<T>(CancelToken)>;

namespace HardTimeoutDetail {

// The shared referee of one race: the first settle() wins, cancels both runners and wakes the awaiter.
class Race : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    // False when the race was already settled.
    bool settle();

    CancelToken operation;
    CancelToken deadline;

signals:
    void settled();

private:
    bool m_settled = false;
};

// Deleted with deleteLater(): the last reference may go while the race's own signal is being emitted.
std::shared_ptr<Race> makeRace();
QCoro::Task<> runDeadline(Clock &clock, qint64 milliseconds, std::shared_ptr<Race> race);

template <typename T>
QCoro::Task<> runOperation(HardTimeoutOperation<T> operation, std::shared_ptr<Race> race,
                           std::shared_ptr<std::optional<T>> result)
{
    // Named rather than temporary inside the co_await: GCC 12 can destroy such temporaries twice.
    const CancelToken token = race->operation;
    QCoro::Task<T> running = operation(token);
    T value = co_await running;
    if (race->isSettled()) co_return; // lost the race: the value is dropped
    *result = std::move(value);
    race->settle();
}

} // namespace HardTimeoutDetail

// Runs `operation` against a deadline of `milliseconds` on `clock` and yields whichever comes first; the
// loser is cancelled through its token. Cancellation is cooperative: an operation that ignores its token
// runs on in the background and its value is dropped. Cancelling `caller` ends the race as timed out.
template <typename T>
QCoro::Task<HardTimeoutResult<T>> withHardTimeout(Clock &clock, qint64 milliseconds, HardTimeoutOperation<T> operation,
                                                  CancelToken caller = {})
{
    auto race = HardTimeoutDetail::makeRace();
    auto result = std::make_shared<std::optional<T>>();
    caller.onCancel(race.get(), [referee = race.get()] { referee->settle(); });
    if (!race->isSettled()) {
        HardTimeoutDetail::runOperation<T>(std::move(operation), race, result);
        HardTimeoutDetail::runDeadline(clock, milliseconds, race);
    }
    if (!race->isSettled()) co_await qCoro(race.get(), &HardTimeoutDetail::Race::settled);
    co_return HardTimeoutResult<T>{std::move(*result)};
}
