#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The overlay's palette, as 24-bit sRGB (with alpha where a colour is a translucent white). Views read
// it as the QML singleton `OverlayTheme`; C++ reads the same values through the static functions.
class OverlayTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor synKeyword READ synKeyword CONSTANT)
    Q_PROPERTY(QColor synControl READ synControl CONSTANT)
    Q_PROPERTY(QColor synString READ synString CONSTANT)
    Q_PROPERTY(QColor synComment READ synComment CONSTANT)
    Q_PROPERTY(QColor synMethod READ synMethod CONSTANT)
    Q_PROPERTY(QColor synNumber READ synNumber CONSTANT)
    Q_PROPERTY(QColor synVariable READ synVariable CONSTANT)
    Q_PROPERTY(QColor synDefault READ synDefault CONSTANT)
    Q_PROPERTY(QColor synType READ synType CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor brandOnyxDark READ brandOnyxDark CONSTANT)
    Q_PROPERTY(QColor codingPanelBackground READ codingPanelBackground CONSTANT)
    Q_PROPERTY(QColor codeBlockBackground READ codeBlockBackground CONSTANT)
    Q_PROPERTY(QColor inlineCodeBackground READ inlineCodeBackground CONSTANT)
    Q_PROPERTY(QColor chatBody READ chatBody CONSTANT)
    Q_PROPERTY(QColor chatLineNumber READ chatLineNumber CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
public:
    using QObject::QObject;

    // Code highlighting.
    static QColor synKeyword();
    static QColor synControl();
    static QColor synString();
    static QColor synComment();
    static QColor synMethod();
    static QColor synNumber();
    static QColor synVariable();
    static QColor synDefault();
    static QColor synType();

    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textMuted();

    static QColor brandOnyxDark();
    static QColor codingPanelBackground();
    static QColor codeBlockBackground();
    static QColor inlineCodeBackground();

    // Chat text: prose runs and code line numbers.
    static QColor chatBody();
    static QColor chatLineNumber();

    // Confirmation marks such as "Copied".
    static QColor success();

    static QColor white(qreal opacity);
};
