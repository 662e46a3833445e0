#include "overlay/HotKeyManager.h"

#include "overlay/AppShortcuts.h"
#include "platform/X11RawKeyWatcher.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

HotKeyManager::HotKeyManager(AppShortcuts &shortcuts, QObject *parent)
    : QObject(parent)
    , m_shortcuts(shortcuts)
{
}

HotKeyManager::~HotKeyManager()
{
    unregisterMonitors();
}

bool HotKeyManager::registerMonitors()
{
    unregisterMonitors();
    m_watcher = new X11RawKeyWatcher(this);
    connect(m_watcher, &X11RawKeyWatcher::keyEvent, this, &HotKeyManager::globalKey);
    m_globalHotkeysEnabled = m_watcher->start();
    qApp->installEventFilter(this);
    m_localInstalled = true;
    return m_globalHotkeysEnabled;
}

void HotKeyManager::unregisterMonitors()
{
    delete m_watcher;
    m_watcher = nullptr;
    m_chord = {};
    if (m_localInstalled && qApp) qApp->removeEventFilter(this);
    m_localInstalled = false;
    m_globalHotkeysEnabled = false;
}

void HotKeyManager::globalKey(quint32 keysym, bool pressed)
{
    if (!m_chord.key(keysym, pressed)) return;
    // While one of our windows has the keyboard the in-app observer takes the key.
    if (QGuiApplication::focusWindow()) return;
    QMetaObject::invokeMethod(
        this, [this] { m_shortcuts.perform(AppShortcutAction::assist); }, Qt::QueuedConnection);
}

bool HotKeyManager::eventFilter(QObject *watched, QEvent *event)
{
    // Key events reach a window first and its items after; deciding at the window acts once.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow *>(watched)) return false;
    if (m_shortcuts.isWorkspaceShown()) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto action = AppShortcuts::actionFor(key->key(), key->modifiers());
    if (!action) return false;
    QMetaObject::invokeMethod(
        this, [this, action] { m_shortcuts.perform(*action); }, Qt::QueuedConnection);
    return true; // consumed: the focused field gets no newline
}
