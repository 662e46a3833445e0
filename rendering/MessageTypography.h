#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Typographic constants shared by the prose and code views.
class MessageTypography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int proseWeight READ proseWeight CONSTANT)
    Q_PROPERTY(int boldWeight READ boldWeight CONSTANT)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)
public:
    static constexpr int maxVisibleCodeLines = 12;
    static constexpr qreal codeRowHeight = 19;
    static constexpr qreal codeBodyPadding = 24; // 12 above and 12 below the rows

    using QObject::QObject;

    static int proseWeight() { return QFont::Normal; }
    static int boldWeight() { return QFont::DemiBold; }
    static QString monospaceFamily();

    // The smaller of the two counts times the row height, plus the body's padding.
    static qreal cappedCodeBodyHeight(int lineCount, int maxVisibleLines);
};
