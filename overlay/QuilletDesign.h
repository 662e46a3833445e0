#pragma once

#include "overlay/QuilletButtonStyle.h"

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The product look for QML: the button look of a state, the button corner radius, and the system font at
// a size in points that may be fractional (a font's pixel size is whole).
class QuilletDesign : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Capitalised: QML reads enumerators through the type name.
    enum class Kind { Primary, Secondary, Accent };
    Q_ENUM(Kind)
    enum class ControlSize { Mini, Small, Regular, Large, ExtraLarge };
    Q_ENUM(ControlSize)

    using QObject::QObject;

    Q_INVOKABLE static QuilletButtonStyle::ButtonLook buttonLook(Kind kind, bool destructive, bool pressed,
                                                                 bool hovering, bool enabled, bool focused,
                                                                 ControlSize size, bool increasedContrast);
    Q_INVOKABLE static qreal buttonRadius(bool small);
    Q_INVOKABLE static QFont font(qreal size, int weight = QFont::Normal);
};
