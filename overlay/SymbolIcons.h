#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The views name their icons by symbol name ("chevron.down", "doc.on.doc"...); each maps to a white SVG
// of the app's resources, and a name without one gets a question-mark icon rather than nothing.
class SymbolIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // A "qrc:" address for an Image source.
    Q_INVOKABLE static QString source(const QString &symbolName);
    // The icon's SVG artwork drawn in another colour (its alpha is left to the view).
    static QByteArray tintedSvg(const QString &symbolName, const QColor &color);
    static bool has(const QString &symbolName);
};
