#include "screen/RegionPickerWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
const QColor dimColor(0, 0, 0, 110);
const QColor edgeColor(255, 255, 255, 230);
} // namespace

RegionPickerWindow::RegionPickerWindow(QScreen *screen, const QPixmap &backdrop)
    : m_backdrop(backdrop)
{
    setObjectName(QStringLiteral("regionPicker"));
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8); // see-through where a compositor runs; plain dimming without one
    setFormat(surface);
    setScreen(screen);
    setGeometry(screen->geometry());
    setCursor(Qt::CrossCursor);
}

void RegionPickerWindow::setSelection(const QRect &selection)
{
    if (selection == m_selection) return;
    m_selection = selection;
    update();
}

void RegionPickerWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect whole(QPoint(), size());
    if (m_backdrop.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, dimColor);
        if (m_selection.isEmpty()) return;
        painter.fillRect(m_selection, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.drawPixmap(QPoint(), m_backdrop);
        painter.fillRect(whole, dimColor);
        if (m_selection.isEmpty()) return;
        painter.save();
        painter.setClipRect(m_selection);
        painter.drawPixmap(QPoint(), m_backdrop);
        painter.restore();
    }
    painter.setPen(QPen(edgeColor, 1));
    painter.drawRect(m_selection.adjusted(0, 0, -1, -1));
}

void RegionPickerWindow::exposeEvent(QExposeEvent *event)
{
    QRasterWindow::exposeEvent(event);
    if (isExposed() && !m_exposedOnce) {
        m_exposedOnce = true;
        emit firstExposed();
    }
}

void RegionPickerWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit cancelRequested();
    } else if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        emit pressed(event->globalPosition().toPoint());
    }
}

void RegionPickerWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) emit moved(event->globalPosition().toPoint());
}

void RegionPickerWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    emit released(event->globalPosition().toPoint());
}

void RegionPickerWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) emit cancelRequested();
}
