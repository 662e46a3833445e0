/*
 * Copies the stored search key and code-hosting token into strings, emitting both change signals
 * on every load.
 */
#include "settingsui/SettingsFormState.h"

#include "settings/SettingsStore.h"

void SettingsFormState::load(const SettingsStore &settings)
{
    m_tavilyKeyInput = settings.tavilyAPIKey().value_or(QString());
    emit tavilyKeyInputChanged();
    m_githubTokenInput = settings.githubToken().value_or(QString());
    emit githubTokenInputChanged();
}
