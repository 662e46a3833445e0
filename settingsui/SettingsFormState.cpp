#include "settingsui/SettingsFormState.h"

#include "settings/SettingsStore.h"

namespace {
bool present(const std::optional<QString> &key)
{
    return key && !key->isEmpty();
}
} // namespace

void SettingsFormState::load(const SettingsStore &settings)
{
    m_hasTavilyKey = present(settings.tavilyAPIKey());
    m_hasGithubToken = present(settings.githubToken());
    emit loaded();
}
