#pragma once

#include "chat/HistoryPaneRules.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The open meeting of the history pane as the detail view shows it; `shown` is false while the list shows.
struct HistoryDetail {
    Q_GADGET
    QML_VALUE_TYPE(historyDetail)
    Q_PROPERTY(bool shown MEMBER shown CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(bool canExport MEMBER canExport CONSTANT)
    Q_PROPERTY(QString exportHelp MEMBER exportHelp CONSTANT)
    Q_PROPERTY(bool hasTranscript MEMBER hasTranscript CONSTANT)
    Q_PROPERTY(QString copyHelp MEMBER copyHelp CONSTANT)
    Q_PROPERTY(QString transcript MEMBER transcript CONSTANT)
    Q_PROPERTY(QStringList lines MEMBER lines CONSTANT)
    // False while the record's transcript and answers are still being loaded.
    Q_PROPERTY(bool hasDetails MEMBER hasDetails CONSTANT)
    Q_PROPERTY(bool canResume MEMBER canResume CONSTANT)
public:
    bool shown = false;
    QString id;
    QString title;
    QString subtitle;
    QString icon = QStringLiteral("person.2");
    bool canExport = false;
    QString exportHelp;
    bool hasTranscript = false;
    QString copyHelp;
    QString transcript;
    QStringList lines;
    bool hasDetails = false;
    bool canResume = false;

    bool operator==(const HistoryDetail &) const = default;
};
