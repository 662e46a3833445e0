// AppState: Capture & Solve.

#include "app/AppState.h"

QCoro::Task<> AppState::startCaptureSolve()
{
    // Region capture arrives with the screen services.
    setStatus(QStringLiteral("Capture & Solve is not available in this build yet."));
    co_return;
}

void AppState::captureSolveDismiss()
{
    m_captureSolvePhase = CaptureSolvePhase::idle;
    m_captureSolveError.reset();
    emit captureSolveChanged();
}
