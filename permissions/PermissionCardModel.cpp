/*
 * Stores a card's look for QML and turns colour roles into palette colours. A look equal to the
 * held one is dropped, so bindings are not evaluated again for nothing.
 */
#include "permissions/PermissionCardModel.h"

#include "overlay/OverlayTheme.h"

PermissionCardModel::PermissionCardModel(PermissionSetupCard card, PermissionCardLook::Style style, QObject *parent)
    : QObject(parent)
    , m_card(card)
    , m_style(style)
{
}

void PermissionCardModel::setLook(const PermissionCardLook &look)
{
    if (m_look == look) return;
    m_look = look;
    emit changed();
}

QColor PermissionCardModel::color(const QString &role)
{
    // Any role besides these three, an empty one included, falls through to the secondary text
    // colour.
    if (role == QLatin1String("green")) return OverlayTheme::success();
    if (role == QLatin1String("orange")) return QColor(255, 159, 10);
    if (role == QLatin1String("accent")) return OverlayTheme::accentBlue();
    return OverlayTheme::textSecondary();
}
