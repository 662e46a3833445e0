/*
 * Gives QML the card button rules as static calls on a singleton that stores nothing. A view first
 * works out `highlighted` from its enabled, hover, focus and press state, then passes that result
 * on to get the colour and fill opacity.
 */
#pragma once

#include "home/MeetingHomeRules.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The meeting card buttons' look, for the views.
class MeetingHomeLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static bool highlighted(bool enabled, bool hovering, bool focused, bool pressed)
    {
        return MeetingHomeRules::cardButtonHighlighted(enabled, hovering, focused, pressed);
    }
    Q_INVOKABLE static QColor foreground(MeetingHomeRules::CardButtonKind kind, bool highlighted)
    {
        return MeetingHomeRules::cardButtonForeground(kind, highlighted);
    }
    Q_INVOKABLE static qreal fillOpacity(MeetingHomeRules::CardButtonKind kind, bool pressed, bool highlighted)
    {
        return MeetingHomeRules::cardButtonFillOpacity(kind, pressed, highlighted);
    }
};
