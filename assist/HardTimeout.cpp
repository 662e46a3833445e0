#include "assist/HardTimeout.h"

namespace HardTimeoutDetail {

bool Race::settle()
{
    if (m_settled) return false;
    m_settled = true;
    operation.cancel();
    deadline.cancel();
    emit settled();
    return true;
}

std::shared_ptr<Race> makeRace()
{
    return std::shared_ptr<Race>(new Race, [](Race *race) { race->deleteLater(); });
}

QCoro::Task<> runDeadline(Clock &clock, qint64 milliseconds, std::shared_ptr<Race> race)
{
    // Cancelled early, the sleep ends too; the race is then settled already and this changes nothing.
    const CancelToken token = race->deadline;
    QCoro::Task<bool> sleeping = clock.sleep(milliseconds, token);
    co_await sleeping;
    race->settle();
}

} // namespace HardTimeoutDetail
