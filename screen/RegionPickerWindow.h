#pragma once

#include <QRasterWindow>

class QPainter;
class QScreen;

// One screen's layer of the region picker: a frameless full-screen window that dims the screen, shows a
// hint until a drag reaches it and then the part of the dragged rectangle that falls on it, and passes
// the pointer and keys to its controller.
// Where no compositor blends translucent windows, it shows a still of the screen (`backdrop`) instead.
class RegionPickerWindow : public QRasterWindow {
    Q_OBJECT
public:
    explicit RegionPickerWindow(QScreen *screen, const QPixmap &backdrop = QPixmap());

    // The dragged rectangle's part on this screen, in window coordinates; empty for none.
    void setSelection(const QRect &selection);

signals:
    void pressed(QPoint globalPosition);
    void moved(QPoint globalPosition);
    void released(QPoint globalPosition);
    void cancelRequested();
    void firstExposed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintHint(QPainter &painter);

    QPixmap m_backdrop;
    QRect m_selection;
    bool m_dragging = false;
    bool m_exposedOnce = false;
};
