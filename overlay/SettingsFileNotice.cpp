/*
 * Follows the problem reported by UserDefaults and remembers which one was dismissed; the text
 * shown is derived from the two. The first notice built with defaults becomes the shared one, so
 * it must exist before QML asks for the singleton, or QML gets the silent one.
 */
#include "overlay/SettingsFileNotice.h"

#include "platform/UserDefaults.h"

#include <QJSEngine>

namespace {

SettingsFileNotice *sharedNotice = nullptr;

} // namespace

SettingsFileNotice::SettingsFileNotice(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    if (!defaults) return;
    m_problem = defaults->problem();
    connect(defaults, &UserDefaults::problemChanged, this, &SettingsFileNotice::follow);
    if (!sharedNotice) sharedNotice = this;
}

SettingsFileNotice::~SettingsFileNotice()
{
    if (sharedNotice == this) sharedNotice = nullptr;
}

SettingsFileNotice *SettingsFileNotice::shared()
{
    static auto *const silent = new SettingsFileNotice(nullptr); // for windows shown without the app's defaults
    return sharedNotice ? sharedNotice : silent;
}

SettingsFileNotice *SettingsFileNotice::create(QQmlEngine *, QJSEngine *)
{
    SettingsFileNotice *notice = shared();
    // Keeps the QML engine from deleting an object that C++ code also uses.
    QJSEngine::setObjectOwnership(notice, QJSEngine::CppOwnership);
    return notice;
}

void SettingsFileNotice::follow()
{
    const QString before = text();
    m_problem = m_defaults ? m_defaults->problem() : QString();
    // Forgetting the dismissal once the problem is gone lets the same problem show again if it
    // returns.
    if (m_problem.isEmpty()) m_dismissed.clear();
    if (text() != before) emit textChanged();
}

void SettingsFileNotice::dismiss()
{
    if (text().isEmpty()) return;
    m_dismissed = m_problem;
    emit textChanged();
}
