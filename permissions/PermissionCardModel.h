/*
 * Presents one permission card to QML as read-only properties. Those that depend only on the card
 * or its style are constant, while the others are read from a PermissionCardLook that C++ replaces
 * as a whole through setLook(). A single signal, changed(), stands for all the variable ones, so a
 * view never binds to a mix of notifications for one update.
 */
#pragma once

#include "permissions/PermissionCardLook.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// One card as the setup view binds it: the card's fixed texts and its current look.
class PermissionCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the permission setup")
    Q_PROPERTY(QString cardId READ cardId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)
    Q_PROPERTY(QString selectHint READ selectHint CONSTANT)
    Q_PROPERTY(QString pillHint READ pillHint CONSTANT)
    Q_PROPERTY(bool compact READ compact CONSTANT)
    Q_PROPERTY(bool isSelectable READ isSelectable NOTIFY changed)
    Q_PROPERTY(QString tint READ tint NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool showsBadge READ showsBadge NOTIFY changed)
    Q_PROPERTY(QString environmentText READ environmentText NOTIFY changed)
    Q_PROPERTY(QString environmentColor READ environmentColor NOTIFY changed)
    Q_PROPERTY(QString factText READ factText NOTIFY changed)
    Q_PROPERTY(QString trailingSymbol READ trailingSymbol NOTIFY changed)
    Q_PROPERTY(QString trailingColor READ trailingColor NOTIFY changed)
    Q_PROPERTY(QString pillLabel READ pillLabel NOTIFY changed)
    Q_PROPERTY(double cardOpacity READ cardOpacity NOTIFY changed)
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY changed)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed)
public:
    // Card and style are settled here for good. Until the first setLook() the getters answer from
    // a default look: empty texts, not selectable, no badge, full opacity.
    PermissionCardModel(PermissionSetupCard card, PermissionCardLook::Style style, QObject *parent = nullptr);

    PermissionSetupCard card() const { return m_card; }
    QString cardId() const { return PermissionSetupCards::id(m_card); }
    QString title() const { return PermissionSetupCards::title(m_card); }
    // Taken from the look, unlike title and detail, because the badge is resolved with the session
    // facts and can change with them.
    QString badge() const { return m_look.badge; }
    QString detail() const { return PermissionSetupCards::detail(m_card); }
    QString symbol() const { return PermissionSetupCards::systemImage(m_card); }
    QString accessibilityLabel() const { return PermissionSetupCards::accessibilityLabel(m_card); }
    QString selectHint() const { return PermissionSetupResolver::cardSelectHint; }
    QString pillHint() const { return PermissionCardLook::pillHint; }
    // The style whose cards have no status text and, while not available, offer a pill button.
    bool compact() const { return m_style == PermissionCardLook::Style::compact; }

    // Refers to the stored look, so its contents change with the next setLook(); copy it to
    // compare old with new.
    const PermissionCardLook &look() const { return m_look; }
    // Callers may pass a freshly computed look each time without comparing it first.
    void setLook(const PermissionCardLook &look);
    // The palette colour of a look's colour role.
    Q_INVOKABLE static QColor color(const QString &role);

    bool isSelectable() const { return m_look.isSelectable; }
    QString tint() const { return m_look.tint; }
    QString statusText() const { return m_look.statusText; }
    QString statusColor() const { return m_look.statusColor; }
    bool showsBadge() const { return m_look.showsBadge; }
    // A missing text becomes an empty string, here and in factText() and pillLabel(), so QML needs
    // to test only for emptiness.
    QString environmentText() const { return m_look.environmentText.value_or(QString()); }
    QString environmentColor() const { return m_look.environmentColor; }
    QString factText() const { return m_look.factText.value_or(QString()); }
    QString trailingSymbol() const { return m_look.trailingSymbol; }
    QString trailingColor() const { return m_look.trailingColor; }
    // In a look made by PermissionCardLook::of(), either this or trailingSymbol() is set, never
    // both.
    QString pillLabel() const { return m_look.pillLabel.value_or(QString()); }
    // 0.72 for an upcoming card in the setup style, otherwise 1.0.
    double cardOpacity() const { return m_look.opacity; }
    bool isCurrent() const { return m_look.accessibilitySelected; }
    QString accessibilityValue() const { return m_look.accessibilityValue; }

signals:
    // Has to follow the assignment of m_look, since bindings call the getters as soon as it is
    // emitted.
    void changed();

private:
    // Constant properties are read from the card and the style, so neither may change after
    // construction: QML would not notice.
    PermissionSetupCard m_card;
    PermissionCardLook::Style m_style;
    PermissionCardLook m_look;
};
