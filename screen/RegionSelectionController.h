#pragma once

#include "screen/RegionSelection.h"
#include "support/Clock.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class RegionPickerWindow;
class QWindow;

// The region picker: a dimmed full-screen layer on every screen on which the user drags a rectangle.
// Escape, a right click or another application taking the focus cancel it. At most one is open.
class RegionSelectionController : public QObject {
    Q_OBJECT
public:
    // Finishes any open picker with `cancelled`, then shows a new one and returns how it ended. Never fails.
    static QCoro::Task<RegionSelectionResult> selectRegion();
    // Finishes the open picker with `cancelled`; nothing when none is open.
    static void cancelActive();
    static bool isActive();

    // How long another application must keep the focus before the picker gives up.
    static constexpr qint64 focusLossGraceMs = 400;

    ~RegionSelectionController() override;

signals:
    void finished(const RegionSelectionResult &result);

private:
    RegionSelectionController();

    void open();
    void press(QScreen *screen, QPoint global);
    void move(QPoint global);
    void release(QPoint global);
    void focusWindowChanged(QWindow *window);
    void applicationStateChanged(Qt::ApplicationState state);
    void finish(const RegionSelectionResult &result);

    std::vector<std::unique_ptr<RegionPickerWindow>> m_windows;
    QPointer<QScreen> m_pressScreen;
    std::optional<QPoint> m_press;
    bool m_layerHadFocus = false;
    ClockTimer m_focusLossCheck;
    bool m_finished = false;

    static QPointer<RegionSelectionController> s_active;
};
