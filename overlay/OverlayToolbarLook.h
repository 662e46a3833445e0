#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How a toolbar button of the overlay looks: its highlight surface for hover, press, open menu and
// keyboard focus, whether it shows its caption and which tooltip it carries, and which form of an
// adaptive toolbar is shown.
namespace OverlayToolbarLook {

struct SurfaceState {
    bool pressed = false;
    bool isOpen = false;
    bool hovering = false;
    bool focused = false;
    bool enabled = true;
    bool menuOpen = false; // a menu of the toolbar is open: hovering highlights nothing
    bool increasedContrast = false;
};

struct SurfaceLook {
    Q_GADGET
    QML_VALUE_TYPE(toolbarLook)
    Q_PROPERTY(bool highlighted MEMBER highlighted CONSTANT)
    Q_PROPERTY(qreal fillOpacity MEMBER fillOpacity CONSTANT)
    Q_PROPERTY(QColor label MEMBER label CONSTANT)
    Q_PROPERTY(QColor focusRing MEMBER focusRing CONSTANT)
    Q_PROPERTY(qreal focusRingWidth MEMBER focusRingWidth CONSTANT)
    Q_PROPERTY(qreal opacity MEMBER opacity CONSTANT)
public:
    bool highlighted = false;
    qreal fillOpacity = 0; // of white, behind the label
    QColor label;
    QColor focusRing; // transparent when not shown
    qreal focusRingWidth = 1;
    qreal opacity = 1; // of the whole surface
};

SurfaceLook surface(const SurfaceState &state);

struct ButtonState {
    bool isOpen = false;
    bool showsTooltip = false;
    bool alwaysShowsCaption = false;
    bool iconOnly = false;
    bool compact = false;
};

bool showsCaption(const ButtonState &state);
// Empty when the button shows no tooltip.
QString tooltip(const QString &title, const ButtonState &state);

// The compact form is shown when the full one does not fit, even if the compact one does not fit either.
bool usesCompactForm(qreal fullWidth, qreal availableWidth);

} // namespace OverlayToolbarLook
