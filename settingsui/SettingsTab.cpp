/*
 * Holds the fixed tables that give each settings tab its raw name, title, icon and subtitle, and
 * turns a raw name back into a tab. The lookup walks allCases() and compares against rawValue(),
 * so the two directions agree only while both cover the same tabs. The switches have no default
 * case, which lets a compiler warn about a tab that was not added to them. normalize() sends two
 * tabs to the quick guide, and a separate check accepts the single advanced section name.
 */
#include "settingsui/SettingsTab.h"

QList<SettingsTab::Tab> SettingsTab::allCases()
{
    // A tab left out of this list cannot be found by fromRawValue(), even when rawValue() has a
    // name for it.
    return {Tab::Home, Tab::GettingStarted, Tab::Account, Tab::Assist, Tab::Modes, Tab::Knowledge, Tab::Privacy};
}

QString SettingsTab::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::Home:
        return QStringLiteral("home");
    case Tab::GettingStarted:
        return QStringLiteral("gettingStarted");
    case Tab::Account:
        return QStringLiteral("account");
    case Tab::Assist:
        return QStringLiteral("assist");
    case Tab::Modes:
        return QStringLiteral("modes");
    case Tab::Knowledge:
        return QStringLiteral("knowledge");
    case Tab::Privacy:
        return QStringLiteral("privacy");
    }
    // Reached only with a value outside the cases above; the result is a null string.
    return {};
}

std::optional<SettingsTab::Tab> SettingsTab::fromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "gettingStarted" finds its tab, "gettingstarted"
    // finds none.
    for (const Tab tab : allCases())
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

QString SettingsTab::title(Tab tab)
{
    // Titles do not follow the enumerator names: GettingStarted reads "General" and Assist reads
    // "Quick guide". Lookups use the raw names, so a title can be reworded without affecting them.
    switch (tab) {
    case Tab::Home:
        return QStringLiteral("Scheduled meetings");
    case Tab::GettingStarted:
        return QStringLiteral("General");
    case Tab::Account:
        return QStringLiteral("Account");
    case Tab::Assist:
        return QStringLiteral("Quick guide");
    case Tab::Modes:
        return QStringLiteral("Modes");
    case Tab::Knowledge:
        return QStringLiteral("Knowledge");
    case Tab::Privacy:
        return QStringLiteral("Privacy & Permissions");
    }
    return {};
}

QString SettingsTab::icon(Tab tab)
{
    switch (tab) {
    case Tab::Home:
        return QStringLiteral("calendar");
    case Tab::GettingStarted:
        return QStringLiteral("gearshape");
    case Tab::Account:
        return QStringLiteral("person.crop.circle");
    case Tab::Assist:
        return QStringLiteral("play.rectangle");
    case Tab::Modes:
        return QStringLiteral("square.3.layers.3d");
    case Tab::Knowledge:
        return QStringLiteral("book");
    case Tab::Privacy:
        return QStringLiteral("lock.shield");
    }
    return {};
}

QString SettingsTab::subtitle(Tab tab)
{
    switch (tab) {
    case Tab::Home:
        return QStringLiteral("Browse scheduled meetings by date");
    case Tab::GettingStarted:
        return QStringLiteral("Check your setup and learn the essentials");
    case Tab::Account:
        return QStringLiteral("Sign in to your Quillet account");
    case Tab::Assist:
        return QStringLiteral("Learn how to use Quillet, from setup to saved meetings");
    case Tab::Modes:
        return QStringLiteral("Learn how each meeting type helps you");
    case Tab::Knowledge:
        return QStringLiteral("Resume, documents, and custom answers");
    case Tab::Privacy:
        return QStringLiteral("Permissions and what Quillet sees");
    }
    return {};
}

SettingsTab::Tab SettingsTab::normalize(Tab tab)
{
    // GettingStarted and Knowledge both become Assist, while a tab such as Home passes through
    // unchanged. Assist is not in the list, so normalizing twice gives the same result as once.
    for (const Tab shownAsGuide : {Tab::GettingStarted, Tab::Knowledge})
        if (tab == shownAsGuide) return Tab::Assist;
    return tab;
}

namespace SettingsAdvancedSection {

std::optional<QString> fromRawValue(const QString &raw)
{
    // Only this exact spelling is accepted; anything else, including an empty string, gives no
    // section.
    if (raw == QLatin1String("audio")) return raw;
    return std::nullopt;
}

} // namespace SettingsAdvancedSection
