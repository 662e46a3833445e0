/*
 * Gives desktop widgets a dark palette and one shared Fusion style. apply() sets the style on the
 * widget and on each child it finds, then sets the palette on the widget alone. The style object
 * is created on first use and kept for later calls.
 */
#include "overlay/OverlayWidgetLook.h"

#include "overlay/OverlayTheme.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace OverlayWidgetLook {

namespace {

// Fusion draws every part from the palette, so the dark colours reach each control; the desktop's own
// style may draw some parts from its light theme.
QStyle *style()
{
    // QWidget::setStyle takes no ownership, so the application object is made the style's parent
    // and deletes it. The QPointer turns null at that moment, so a later call creates a new style
    // instead of returning a dangling pointer.
    static QPointer<QStyle> fusion;
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        if (fusion) fusion->setParent(qApp);
    }
    return fusion;
}

} // namespace

QPalette palette()
{
    QPalette colours;
    const QColor surface = OverlayTheme::brandOnyx();
    const QColor field = OverlayTheme::brandOnyxDark();
    const QColor text = OverlayTheme::textPrimary();
    colours.setColor(QPalette::Window, surface);
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Base, field);
    colours.setColor(QPalette::AlternateBase, OverlayTheme::brandOnyxLight());
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::PlaceholderText, OverlayTheme::textMuted());
    colours.setColor(QPalette::Button, OverlayTheme::brandOnyxLight());
    colours.setColor(QPalette::ButtonText, text);
    colours.setColor(QPalette::BrightText, OverlayTheme::brandCoral());
    colours.setColor(QPalette::ToolTipBase, field);
    colours.setColor(QPalette::ToolTipText, text);
    colours.setColor(QPalette::Highlight, OverlayTheme::brandMist());
    colours.setColor(QPalette::HighlightedText, OverlayTheme::brandOnyxDark());
    colours.setColor(QPalette::Link, OverlayTheme::brandMist());
    colours.setColor(QPalette::Light, OverlayTheme::brandOnyxLight().lighter(130));
    colours.setColor(QPalette::Midlight, OverlayTheme::brandOnyxLight());
    colours.setColor(QPalette::Mid, OverlayTheme::brandBorder());
    colours.setColor(QPalette::Dark, field);
    colours.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes the active, inactive and disabled groups alike, so this loop
    // has to run after the calls above; earlier, they would overwrite the muted disabled text.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, OverlayTheme::textMuted());
    return colours;
}

void apply(QWidget &widget)
{
    // A style reaches no child by itself; the palette does.
    if (QStyle *fusion = style()) {
        widget.setStyle(fusion);
        // findChildren walks the whole tree below the widget, grandchildren included. A child
        // added after this call does not get the style, so apply() must run once the widget is
        // filled. If Fusion cannot be created, only the palette is set.
        for (QWidget *child : widget.findChildren<QWidget *>())
            child->setStyle(fusion);
    }
    widget.setPalette(palette());
}

} // namespace OverlayWidgetLook
