#pragma once

#include <QCoroTask>

class QObject;

namespace EventLoopPass {

// Resumes once every call already queued to `context`'s thread has run: one pass of its event loop.
// Returns at once (without waiting) when `context` goes first.
QCoro::Task<> queuedCallsRan(QObject *context);

} // namespace EventLoopPass
