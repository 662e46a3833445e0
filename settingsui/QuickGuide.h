#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One row of the quick guide.
struct QuickGuideStep {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString feature MEMBER feature)
    Q_PROPERTY(QString benefit MEMBER benefit)
    Q_PROPERTY(bool showsCaptureIllustration MEMBER showsCaptureIllustration)
    Q_PROPERTY(bool usesStealthGlyph READ usesStealthGlyph)
    Q_PROPERTY(bool isLast MEMBER isLast)
public:
    QString title;
    QString symbol;
    QString feature; // the tag at the end of the title row, possibly empty
    QString benefit;
    bool showsCaptureIllustration = false;
    bool isLast = false; // no divider follows it
    // "incognito" is the product's own stealth glyph, not a symbol of the set.
    bool usesStealthGlyph() const { return symbol == QLatin1String("incognito"); }
};

struct QuickGuideSection {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariantList steps READ stepList)
public:
    QString title;
    QList<QuickGuideStep> steps;
    QVariantList stepList() const;
};

// The read-only quick guide: three ways to get answers, two ways to personalise them, and the
// overlay's own controls.
class QuickGuide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList sections READ sectionList CONSTANT)
    Q_PROPERTY(QString captureCaption READ captureCaption CONSTANT)
public:
    using QObject::QObject;

    static QList<QuickGuideSection> sections(bool keysInX11WindowsOnly = false);
    QVariantList sectionList() const;
    QString captureCaption() const { return tr("Drag to select. Release to submit."); }
};
