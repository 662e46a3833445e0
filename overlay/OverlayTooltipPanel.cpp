/*
 * Runs the process's single tooltip: views report the pointer entering, leaving and their text
 * changing, and this object decides which view owns the window. show() records the owner, starts
 * the watchdog, makes the window if needed and places it before announcing the change. Each
 * watchdog tick then compares the owner's current screen rectangle with the pointer and hides the
 * tooltip once the pointer has strayed or the owner is gone. Hiding ends in the hide() without
 * arguments, which resets owner, timer and window together.
 */
#include "overlay/OverlayTooltipPanel.h"

#include "support/Clock.h"
#include "support/Logging.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace {

// The destructor clears this when the shared panel dies, so that shared() does not return a
// dangling pointer.
OverlayTooltipPanel *sharedPanel = nullptr;

// A layer faded out under another (the assistant under a workspace page) still counts as visible to Qt,
// yet nothing of it shows: it takes no hover.
bool transparent(const QQuickItem *view)
{
    // opacity() is the item's own value, while the drawn opacity also depends on its parents, so
    // the whole chain is walked.
    for (const QQuickItem *item = view; item; item = item->parentItem())
        if (item->opacity() <= 0) return true;
    return false;
}

} // namespace

OverlayTooltipPanel::Pointer OverlayTooltipPanel::Pointer::system()
{
    return {[] { return QPointF(QCursor::pos()); }, [] { return QGuiApplication::mouseButtons() != Qt::NoButton; }};
}

OverlayTooltipPanel::OverlayTooltipPanel(Clock &clock, Pointer pointer, QObject *parent)
    : QObject(parent)
    , m_pointer(std::move(pointer))
    , m_watchdog(new ClockTimer(clock, this))
{
    m_watchdog->setInterval(watchdogIntervalMs);
    connect(m_watchdog, &ClockTimer::timeout, this, &OverlayTooltipPanel::tick);
}

OverlayTooltipPanel::~OverlayTooltipPanel()
{
    // The window is created without a parent, so nothing else here would free it. The QPointer may
    // already be null, which delete accepts.
    delete m_window;
    if (sharedPanel == this) sharedPanel = nullptr;
}

OverlayTooltipPanel *OverlayTooltipPanel::shared()
{
    if (!sharedPanel) {
        sharedPanel = new OverlayTooltipPanel(Clock::system(), Pointer::system(), qGuiApp);
        // The QML engine would otherwise take ownership of the singleton that create() returns and
        // could delete it while C++ still uses it.
        QJSEngine::setObjectOwnership(sharedPanel, QJSEngine::CppOwnership);
    }
    return sharedPanel;
}

void OverlayTooltipPanel::setShared(OverlayTooltipPanel *panel)
{
    // The caller keeps ownership, and the panel being replaced is not deleted.
    QJSEngine::setObjectOwnership(panel, QJSEngine::CppOwnership);
    sharedPanel = panel;
}

std::optional<QRectF> OverlayTooltipPanel::screenRect(const QQuickItem *view)
{
    if (!view || !view->window() || !view->window()->isVisible() || !view->isVisible() || transparent(view))
        return std::nullopt;
    return QRectF(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->width(), view->height()));
}

void OverlayTooltipPanel::pointerEntered(QQuickItem *view, const QString &text)
{
    const auto rect = screenRect(view);
    // The pointer is read afresh, so an enter reported after it has moved off the view shows
    // nothing.
    if (text.isEmpty() || !rect || !rect->contains(m_pointer.position())) return;
    show(text, *rect, view);
}

void OverlayTooltipPanel::pointerExited(QQuickItem *view)
{
    // A press-and-drag that strays keeps the tooltip; the watchdog decides how far.
    if (m_pointer.buttonHeld() && isCurrentOwner(view)) return;
    hide(view);
}

void OverlayTooltipPanel::textChanged(QQuickItem *view, const QString &text)
{
    const auto rect = screenRect(view);
    // While a button is held, a text change can claim the tooltip for a view that does not own it.
    // The pointer is not checked here; the next tick hides the tooltip if it is too far away. With
    // no button held, only the current owner's text is updated.
    if (m_pointer.buttonHeld() && rect && !isCurrentOwner(view))
        show(text, *rect, view);
    else
        updateTextIfVisible(text, view);
}

void OverlayTooltipPanel::viewLeaving(QQuickItem *view)
{
    hide(view);
}

void OverlayTooltipPanel::show(const QString &text, const QRectF &anchor, QQuickItem *owner)
{
    if (text.isEmpty()) {
        hide(owner);
        return;
    }
    m_owner = owner;
    m_hasOwner = true;
    if (!m_watchdog->isActive()) m_watchdog->start();
    // The window has to exist before position(), which sets its geometry, and the placement has to
    // be ready before changed() makes the bindings read it.
    ensureWindow(owner);
    position(text, anchor);
    m_showing = true;
    emit changed();
    // Without a window, for example when the owner has no QML engine, the state still says showing
    // and the watchdog still ends it.
    if (m_window) {
        m_window->show();
        m_window->raise();
    }
}

void OverlayTooltipPanel::updateTextIfVisible(const QString &text, QQuickItem *owner)
{
    if (!isCurrentOwner(owner) || !m_showing) return;
    if (text.isEmpty()) {
        hide(owner);
        return;
    }
    // An owner without a screen rectangle keeps its old text until the next tick hides it.
    if (const auto rect = screenRect(owner)) {
        position(text, *rect);
        emit changed();
    }
}

void OverlayTooltipPanel::hide(QQuickItem *owner)
{
    // m_owner turns null by itself when its view is destroyed, while m_hasOwner stays true. In
    // either case any view may hide the tooltip.
    const bool nobody = !m_hasOwner || !m_owner;
    if (nobody || m_owner == owner) hide();
}

void OverlayTooltipPanel::hide()
{
    m_watchdog->stop();
    m_owner = nullptr;
    m_hasOwner = false;
    // The old value is kept so that changed() goes out once, after all state is reset, and
    // repeated hides stay silent.
    const bool wasShowing = std::exchange(m_showing, false);
    if (m_window) m_window->hide();
    if (wasShowing) emit changed();
}

bool OverlayTooltipPanel::watchdogRunning() const
{
    return m_watchdog->isActive();
}

qreal OverlayTooltipPanel::pointerCentre() const
{
    return OverlayTooltipPlacement::pointerCentre(m_placement.frame.width(), m_placement.pointerX);
}

QFont OverlayTooltipPanel::font() const
{
    // position() measures the label with this font, so the window must draw with it too or the
    // text will not fit the frame.
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

void OverlayTooltipPanel::position(const QString &text, const QRectF &anchor)
{
    m_text = text;
    const QSizeF label = QFontMetricsF(font()).size(Qt::TextSingleLine, text);
    QList<QRectF> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << QRectF(screen->availableGeometry());
    std::optional<QRectF> primary;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) primary = QRectF(screen->availableGeometry());
    // The label size is rounded up to whole pixels so that the text is not cut: a width of 41.2
    // becomes 42.
    m_placement = OverlayTooltipPlacement::place(QSizeF(std::ceil(label.width()), std::ceil(label.height())), anchor,
                                                 OverlayTooltipPlacement::usableArea(anchor, areas, primary));
    if (m_window) m_window->setGeometry(m_placement.frame.toAlignedRect());
}

void OverlayTooltipPanel::tick()
{
    // A destroyed or hidden owner has no rectangle, which also counts as a reason to hide.
    if (!OverlayTooltipPlacement::keepsShowing(screenRect(m_owner), m_pointer.position(), m_pointer.buttonHeld()))
        hide();
}

void OverlayTooltipPanel::ensureWindow(QQuickItem *view)
{
    // The window is made once and reused for later owners, even those of another engine.
    if (m_window || !view) return;
    QQmlEngine *engine = qmlEngine(view);
    if (!engine) return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Overlay/OverlayTooltipWindow.qml")));
    // Passing the panel as an initial property makes it available when the window's bindings are
    // first evaluated.
    QObject *root = component.createWithInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(this)}});
    m_window = qobject_cast<QQuickWindow *>(root);
    if (!m_window) {
        qCWarning(lcOverlay) << "tooltip window failed to load:" << component.errorString();
        // Covers a root object that was created but is not a window; after a load error it is
        // null.
        delete root;
        return;
    }
    // The tooltip must not take keyboard focus from the window in use, nor catch mouse events
    // meant for the view beneath.
    m_window->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::WindowTransparentForInput);
    m_window->setColor(Qt::transparent);
    // The window's bindings live in that engine's context: it cannot outlive it.
    connect(engine, &QObject::destroyed, this, [this] {
        hide();
        // This also clears the QPointer, so a later show() can load a new window from its owner's
        // engine.
        delete m_window;
    });
}
