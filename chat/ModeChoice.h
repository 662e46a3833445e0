#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One mode as the mode menu offers it.
struct ModeChoice {
    Q_GADGET
    QML_VALUE_TYPE(modeChoice)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
public:
    QString id;
    QString name;
    QString icon; // a symbol name
    QString description;
};
