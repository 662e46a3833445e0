#include "screen/ScreenWatchService.h"

void ScreenWatchService::start(QObject *state, const Watch &watch)
{
    stop();
    m_state = state;
    m_task = CancelToken();
    watch(*m_task); // the coroutine runs on by itself; the token is what stops it
}

void ScreenWatchService::stop()
{
    if (m_task) m_task->cancel();
    m_task.reset();
    m_state = nullptr;
}
