#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The product's one button look, as values the button views draw: the kind and the button's state in,
// fill, label, border, focus ring and metrics out.
namespace QuilletButtonStyle {

enum class Kind { primary, secondary, accent };
enum class ControlSize { mini, small, regular, large, extraLarge };

struct ButtonState {
    Kind kind = Kind::secondary;
    bool destructive = false;
    bool pressed = false;
    bool hovering = false;
    bool enabled = true;
    bool focused = false;
    ControlSize size = ControlSize::regular;
    bool increasedContrast = false;
};

struct ButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(buttonLook)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor label MEMBER label CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(QColor focusRing MEMBER focusRing CONSTANT)
    Q_PROPERTY(qreal focusRingWidth MEMBER focusRingWidth CONSTANT)
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    Q_PROPERTY(int fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(qreal horizontalPadding MEMBER horizontalPadding CONSTANT)
    Q_PROPERTY(qreal minimumHeight MEMBER minimumHeight CONSTANT)
    Q_PROPERTY(qreal opacity MEMBER opacity CONSTANT)
public:
    QColor fill;
    QColor label;
    QColor border;         // transparent when the button has none
    qreal borderWidth = 1; // always 1, drawn inside the edge
    QColor focusRing;      // transparent when not shown
    qreal focusRingWidth = 1;
    qreal radius = 8;
    int fontSize = 13; // medium weight, one line
    qreal horizontalPadding = 14;
    qreal minimumHeight = 32;
    qreal opacity = 1;
};

bool isSmall(ControlSize size);
// The label colour of a destructive action ("Delete"), on a button or a menu row.
QColor destructiveLabel();
ButtonLook look(const ButtonState &state);
// A pointer entering a disabled button does not count as hovering.
bool hoveringAfterPointerMove(bool pointerInside, bool enabled);

} // namespace QuilletButtonStyle
