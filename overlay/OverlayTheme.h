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
    static QColor synKeyword() { return QColor(86, 156, 214); }
    static QColor synControl() { return QColor(197, 134, 192); }
    static QColor synString() { return QColor(206, 145, 120); }
    static QColor synComment() { return QColor(106, 153, 85); }
    static QColor synMethod() { return QColor(220, 220, 170); }
    static QColor synNumber() { return QColor(181, 206, 168); }
    static QColor synVariable() { return QColor(156, 220, 254); }
    static QColor synDefault() { return QColor(212, 212, 212); }
    static QColor synType() { return QColor(78, 201, 176); }

    static QColor textPrimary() { return QColor(253, 253, 254); }
    static QColor textSecondary() { return QColor(184, 190, 198); }
    static QColor textMuted() { return QColor(152, 159, 169); }

    static QColor brandOnyxDark() { return QColor(16, 18, 21); }
    static QColor codingPanelBackground() { return brandOnyxDark(); }
    static QColor codeBlockBackground() { return QColor(16, 18, 21); }
    static QColor inlineCodeBackground() { return QColor(28, 30, 34); }

    // Chat text: prose runs and code line numbers.
    static QColor chatBody() { return white(0.92); }
    static QColor chatLineNumber() { return white(0.30); }

    // Confirmation marks such as "Copied".
    static QColor success() { return QColor::fromRgbF(48 / 255.0f, 209 / 255.0f, 88 / 255.0f, 0.9f); }

    static QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
};
