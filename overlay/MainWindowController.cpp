#include "overlay/MainWindowController.h"

#include "app/AppState.h"
#include "support/Logging.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

MainWindowController::MainWindowController(QObject *parent)
    : QObject(parent)
    , m_engine(new QQmlEngine(this))
{
}

MainWindowController::~MainWindowController()
{
    delete m_window;
}

void MainWindowController::installOverlay(AppState &appState, bool keepTaskbarEntry)
{
    if (m_window) return;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillet/overlay/OverlayPanel.qml")));
    QObject *root =
        component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(&appState)}});
    m_window = qobject_cast<QQuickWindow *>(root);
    if (!m_window) {
        qCCritical(lcOverlay) << "overlay panel failed to load:" << component.errorString();
        delete root;
        return;
    }
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    flags |= keepTaskbarEntry ? Qt::Window : Qt::Tool;
    m_window->setFlags(flags);
    m_window->resize(panelWidth, panelHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window->setPosition(area.x() + (area.width() - panelWidth) / 2, area.y() + area.height() / 8);
    }
    m_window->show();
}

void MainWindowController::bringToFront()
{
    if (!m_window) return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void MainWindowController::setUpdaterPresentationActive(bool active)
{
    if (m_window) m_window->setFlag(Qt::WindowStaysOnTopHint, !active);
}
