#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of an action menu; the menu reports the chosen row by its id.
struct ActionMenuItem {
    Q_GADGET
    QML_VALUE_TYPE(actionMenuItem)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)
    Q_PROPERTY(QString help MEMBER help CONSTANT)
public:
    QString id;
    QString title;
    QString symbol; // "" for none
    bool selected = false;
    QString help; // the tooltip and accessible description, "" for none

    bool operator==(const ActionMenuItem &) const = default;
};
