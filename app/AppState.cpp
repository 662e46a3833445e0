#include "app/AppState.h"

#include <QTimer>

namespace {
AppState *sharedState = nullptr;
}

AppState::AppState(QObject *parent)
    : QObject(parent)
    , m_status(QStringLiteral("Open Settings (Ctrl+,) and sign in to Quillet Cloud."))
{
    sharedState = this;
    // The start-up task: runs once the launch work in progress has finished.
    QTimer::singleShot(0, this, &AppState::refreshStatus);
}

AppState::~AppState()
{
    if (sharedState == this) sharedState = nullptr;
}

AppState *AppState::shared()
{
    return sharedState;
}

void AppState::setStatus(const QString &status)
{
    if (m_status == status) return;
    m_status = status;
    emit statusChanged();
}

void AppState::refreshStatus()
{
    // No cloud account exists in this build yet, so the base line is always the sign-in prompt.
    setStatus(QStringLiteral("Sign in to Quillet Cloud (Settings → Account)."));
}
