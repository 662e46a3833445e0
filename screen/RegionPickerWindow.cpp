/*
 * Paints one screen's dimming layer and turns its input into signals. The backdrop decides how it
 * paints: without one, translucent pixels replace the window's contents; with one, the still is
 * drawn and dimmed. Mouse events go out as global points and do not change the selection here; it
 * comes back through setSelection in window coordinates, and the repaint shows either the hint or
 * the cleared rectangle.
 */
#include "screen/RegionPickerWindow.h"
#include "screen/RegionSelection.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

const QColor dimColor = QColor::fromRgbF(0, 0, 0, 0.28f);
const QColor edgeColor = QColor::fromRgbF(1, 1, 1, 0.9f);
const QColor hintFill = QColor::fromRgbF(0, 0, 0, 0.72f);
constexpr int hintPaddingX = 14;
constexpr int hintPaddingY = 7;
constexpr int hintBottomFromTop = 72;

QFont hintFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

// The pill around a text of `textSize`: centred, its lower edge 72 pixels below the top of the screen.
QRect hintRect(QSize textSize, int windowWidth)
{
    const int width = textSize.width() + 2 * hintPaddingX;
    const int height = textSize.height() + 2 * hintPaddingY;
    // A text of 200 by 16 in a window 1000 wide gives a pill of 228 by 30 at x = 500 - 100 - 14 =
    // 386 and y = 72 - 30 = 42.
    return QRect(windowWidth / 2 - textSize.width() / 2 - hintPaddingX, hintBottomFromTop - height, width, height);
}

} // namespace

RegionPickerWindow::RegionPickerWindow(QScreen *screen, const QPixmap &backdrop)
    : m_backdrop(backdrop)
{
    setObjectName(QStringLiteral("regionPicker"));
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The format takes effect when the native window is created, so the alpha channel has to be
    // requested before the window is shown.
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8); // see-through where a compositor runs; plain dimming without one
    setFormat(surface);
    setScreen(screen);
    setGeometry(screen->geometry());
    setCursor(Qt::ArrowCursor);
}

void RegionPickerWindow::setSelection(const QRect &selection)
{
    // The controller sends each move to all layers; those the drag does not reach get the same
    // empty rectangle again and skip the repaint.
    if (selection == m_selection) return;
    m_selection = selection;
    update();
}

void RegionPickerWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect whole(QPoint(), size());
    if (m_backdrop.isNull()) {
        // Source mode writes the colour with its alpha instead of blending it, so earlier contents
        // cannot show through or darken the layer.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, dimColor);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.drawPixmap(QPoint(), m_backdrop);
        painter.fillRect(whole, dimColor);
    }
    if (m_selection.isEmpty()) {
        paintHint(painter);
        return;
    }
    // The selected area shows the screen undimmed.
    if (m_backdrop.isNull()) {
        // Blending a transparent colour would change nothing; Source mode replaces the dimmed
        // pixels.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_selection, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.save();
        // Drawing the whole still again under a clip keeps it aligned with the dimmed one. The
        // clip must be lifted before the edge is drawn, which lies outside it.
        painter.setClipRect(m_selection);
        painter.drawPixmap(QPoint(), m_backdrop);
        painter.restore();
    }
    painter.setPen(QPen(edgeColor, 1));
    // For a selection from x = 100 with width 50, the pen runs along 99.5 and 150.5, so the edge
    // frames the selected pixels without covering them.
    painter.drawRect(QRectF(m_selection).adjusted(-0.5, -0.5, 0.5, 0.5));
}

void RegionPickerWindow::paintHint(QPainter &painter)
{
    painter.setFont(hintFont());
    const QSize textSize = painter.fontMetrics().size(Qt::TextSingleLine, RegionSelection::hint);
    const QRect pill = hintRect(textSize, width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hintFill);
    painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter.restore();
    painter.setPen(Qt::white);
    painter.drawText(QRect(pill.topLeft() + QPoint(hintPaddingX, hintPaddingY), textSize), Qt::AlignCenter,
                     RegionSelection::hint);
}

void RegionPickerWindow::exposeEvent(QExposeEvent *event)
{
    QRasterWindow::exposeEvent(event);
    // Expose events also arrive when a window is hidden or uncovered again. The controller
    // activates the window and grabs the keyboard on this signal, so it is sent once, when the
    // window is really showing.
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
    // Moves keep coming to the window that got the press, even from over another screen, which is
    // why the points are global.
    if (m_dragging) emit moved(event->globalPosition().toPoint());
}

void RegionPickerWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    // Cleared before the signal, because its handler can end the pick and hide this window.
    m_dragging = false;
    emit released(event->globalPosition().toPoint());
}

void RegionPickerWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) emit cancelRequested();
}
