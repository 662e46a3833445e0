#include "overlay/WelcomeWindowState.h"

#include "account/AuthService.h"

WelcomeWindowState::WelcomeWindowState(AuthService &auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
{
    for (const auto signal :
         {&AuthService::keyringChanged, &AuthService::lastErrorChanged, &AuthService::sessionEndedMessageChanged})
        connect(&auth, signal, this, &WelcomeWindowState::changed);
}

QString WelcomeWindowState::message() const
{
    if (m_auth.keyringLocked()) return keyringLockedMessage;
    if (const auto error = m_auth.lastError(); error && !error->isEmpty()) return *error;
    return m_auth.sessionEndedMessage().value_or(QString());
}

bool WelcomeWindowState::offersUnlock() const
{
    return m_auth.keyringLocked();
}

bool WelcomeWindowState::unlocking() const
{
    return m_auth.unlockingKeyring();
}

void WelcomeWindowState::unlockKeyring()
{
    m_auth.unlockKeyring();
}
