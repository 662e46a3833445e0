#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One meeting type as the guide lists it.
struct ModesGuideEntry {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(bool isLast MEMBER isLast)
public:
    QString id;
    QString name;
    QString description;
    bool isLast = false; // no divider follows it
};

// The read-only guide to the meeting types offered in the meeting setup: the selectable built-in modes
// with their descriptions. It selects nothing and changes no setting.
class ModesGuide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString introduction READ introduction CONSTANT)
    Q_PROPERTY(QVariantList entries READ entryList CONSTANT)
public:
    using QObject::QObject;

    static QList<ModesGuideEntry> entries();
    QVariantList entryList() const;
    QString introduction() const
    {
        return QStringLiteral("Meeting types guide how Quillet answers. Choose a type when setting up a meeting; no "
                              "configuration is needed here.");
    }
};
