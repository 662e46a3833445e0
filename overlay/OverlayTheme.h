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
    Q_PROPERTY(QColor brandOnyx READ brandOnyx CONSTANT)
    Q_PROPERTY(QColor brandOnyxLight READ brandOnyxLight CONSTANT)
    Q_PROPERTY(QColor brandOnyxMuted READ brandOnyxMuted CONSTANT)
    Q_PROPERTY(QColor brandMist READ brandMist CONSTANT)
    Q_PROPERTY(QColor brandCoral READ brandCoral CONSTANT)
    Q_PROPERTY(QColor brandChalk READ brandChalk CONSTANT)
    Q_PROPERTY(QColor brandBorder READ brandBorder CONSTANT)
    Q_PROPERTY(QColor field READ field CONSTANT)
    Q_PROPERTY(QColor accentBlue READ accentBlue CONSTANT)
    Q_PROPERTY(QColor chipPrimaryLabel READ chipPrimaryLabel CONSTANT)
    Q_PROPERTY(QColor textBody READ textBody CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor pillUser READ pillUser CONSTANT)
    Q_PROPERTY(QColor glassSurfaceStrong READ glassSurfaceStrong CONSTANT)
    Q_PROPERTY(QColor glassSurfaceBorder READ glassSurfaceBorder CONSTANT)
    Q_PROPERTY(QColor controlOutline READ controlOutline CONSTANT)
    Q_PROPERTY(qreal panelRadius READ panelRadius CONSTANT)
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
    // The outline of fields, switches and menus: at least 3:1 against the panel's dark fills.
    static QColor controlOutline();
    // The WCAG contrast ratio of two opaque colours (1 to 21).
    static qreal contrastRatio(const QColor &a, const QColor &b);

    static QColor brandOnyxDark();
    static QColor codingPanelBackground();
    static QColor codeBlockBackground();
    static QColor inlineCodeBackground();

    // Chat text: prose runs and code line numbers.
    static QColor chatBody();
    static QColor chatLineNumber();

    // Confirmation marks such as "Copied".
    static QColor success();

    static QColor brandOnyx();
    static QColor brandOnyxLight();
    static QColor brandOnyxMuted();
    static QColor brandMist();  // primary button fill, keyboard focus ring
    static QColor brandCoral(); // accent button fill
    static QColor brandChalk();
    static QColor brandBorder();
    static QColor field();      // same as brandOnyxLight
    static QColor accentBlue(); // same as brandMist
    // The label of a chip filled with accentBlue: white on that pale fill would be unreadable.
    static QColor chipPrimaryLabel();
    static QColor textBody();
    static QColor border();
    static QColor pillUser();
    static QColor glassSurfaceStrong();
    static QColor glassSurfaceBorder();

    // Corner radius of every glass panel's outline.
    static constexpr qreal panelRadiusPoints = 18;
    static qreal panelRadius() { return panelRadiusPoints; }
    // Corner radius of the product's buttons.
    static qreal buttonRadius(bool small) { return small ? 6 : 8; }

    static QColor white(qreal opacity);
};
