#include "screen/RegionSelectionController.h"

#include "platform/X11WindowHints.h"
#include "screen/RegionPickerWindow.h"
#include "support/Logging.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <QCoroSignal>

QPointer<RegionSelectionController> RegionSelectionController::s_active;

QCoro::Task<RegionSelectionResult> RegionSelectionController::selectRegion()
{
    cancelActive();
    if (QGuiApplication::screens().isEmpty()) co_return RegionSelectionResult{};
    auto *picker = new RegionSelectionController();
    s_active = picker;
    picker->open();
    const RegionSelectionResult result = co_await qCoro(picker, &RegionSelectionController::finished);
    picker->deleteLater();
    co_return result;
}

void RegionSelectionController::cancelActive()
{
    if (s_active) s_active->finish(RegionSelectionResult{});
}

bool RegionSelectionController::isActive()
{
    return s_active && !s_active->m_finished;
}

RegionSelectionController::RegionSelectionController()
    : m_focusLossCheck(Clock::system())
{
    m_focusLossCheck.setSingleShot(true);
    m_focusLossCheck.setInterval(focusLossGraceMs);
    connect(&m_focusLossCheck, &ClockTimer::timeout, this, [this] {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) finish(RegionSelectionResult{});
    });
}

RegionSelectionController::~RegionSelectionController() = default;

void RegionSelectionController::open()
{
    const QPoint pointer = QCursor::pos();
    // Without a compositor translucent pixels show black: the layers then show a still of their screen.
    const bool stills = X11WindowHints::available() && !X11WindowHints::compositorActive();
    RegionPickerWindow *focusTarget = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        auto window = std::make_unique<RegionPickerWindow>(screen, stills ? screen->grabWindow(0) : QPixmap());
        RegionPickerWindow *raw = window.get();
        connect(raw, &RegionPickerWindow::pressed, this, [this, raw](QPoint global) { press(raw->screen(), global); });
        connect(raw, &RegionPickerWindow::moved, this, &RegionSelectionController::move);
        connect(raw, &RegionPickerWindow::released, this, &RegionSelectionController::release);
        connect(raw, &RegionPickerWindow::cancelRequested, this, [this] { finish(RegionSelectionResult{}); });
        if (!focusTarget || screen->geometry().contains(pointer)) focusTarget = raw;
        m_windows.push_back(std::move(window));
    }
    // The layer under the pointer takes the keys, with a keyboard grab where the window system grants one,
    // so that Escape reaches the picker even when the window manager keeps the focus elsewhere.
    connect(focusTarget, &RegionPickerWindow::firstExposed, this, [focusTarget] {
        focusTarget->requestActivate();
        focusTarget->setKeyboardGrabEnabled(true);
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &RegionSelectionController::focusWindowChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &RegionSelectionController::applicationStateChanged);
    for (auto &window : m_windows)
        window->showFullScreen();
    qCInfo(lcCaptureSolve) << "region picker opened on" << m_windows.size() << "screen(s)";
}

void RegionSelectionController::press(QScreen *screen, QPoint global)
{
    m_press = global;
    m_pressScreen = screen;
    move(global);
}

void RegionSelectionController::move(QPoint global)
{
    if (!m_press) return;
    for (auto &window : m_windows)
        window->setSelection(RegionSelection::visiblePart(*m_press, global, window->screen()->geometry()));
}

void RegionSelectionController::release(QPoint global)
{
    if (!m_press) return;
    if (!m_pressScreen) { // the screen went away during the drag
        finish(RegionSelectionResult{});
        return;
    }
    const RegionSelection::Drag drag = RegionSelection::classify(*m_press, global, m_pressScreen->geometry());
    RegionSelectionResult result;
    result.kind = drag.kind;
    result.screen = m_pressScreen;
    result.rect = drag.rect;
    finish(result);
}

void RegionSelectionController::focusWindowChanged(QWindow *window)
{
    for (const auto &layer : m_windows)
        if (layer.get() == window) m_layerHadFocus = true;
}

void RegionSelectionController::applicationStateChanged(Qt::ApplicationState state)
{
    // Only a loss after one of the layers had the focus counts, and only one that lasts: on X11 the
    // application can read as inactive for a moment while the focus settles between windows (an earlier
    // picker's, the window manager's), and comes back without anything having changed for the user.
    if (state == Qt::ApplicationActive)
        m_focusLossCheck.stop();
    else if (m_layerHadFocus && !m_focusLossCheck.isActive())
        m_focusLossCheck.start();
}

void RegionSelectionController::finish(const RegionSelectionResult &result)
{
    if (m_finished) return;
    m_finished = true;
    disconnect(qApp, nullptr, this, nullptr);
    m_focusLossCheck.stop();
    for (auto &window : m_windows) {
        window->setKeyboardGrabEnabled(false);
        window->hide();
    }
    if (s_active == this) s_active = nullptr;
    qCInfo(lcCaptureSolve) << "region picker finished:"
                           << (result.kind == RegionSelectionResult::Kind::region  ? "region"
                               : result.kind == RegionSelectionResult::Kind::click ? "click"
                                                                                   : "cancelled");
    emit finished(result); // once: the awaiting task resumes inside this call
}
