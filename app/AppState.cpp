#include "app/AppState.h"

#include "account/AuthService.h"
#include "support/JsonCoding.h"

#include <QTimer>

namespace {
AppState *sharedState = nullptr;
}

AppState::AppState(AuthService &auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_status(QStringLiteral("Open Settings (Ctrl+,) and sign in to Quillet Cloud."))
    , m_assistClientSessionID(JsonCoding::newUuidText())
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
    const std::optional<QString> owner = m_auth.userID();
    if (owner != m_assistContextOwnerID) {
        m_assistClientSessionID = JsonCoding::newUuidText();
        emit assistClientSessionIDChanged(m_assistClientSessionID);
        m_assistContextOwnerID = owner;
    }
    setStatus(m_auth.isLoggedIn() ? QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter.")
                                  : QStringLiteral("Sign in to Quillet Cloud (Settings → Account)."));
}
