/*
 * Turns styled runs into HTML for a rich text item. html() walks the runs in order, wraps each
 * styled one in a span whose CSS comes from styleOf(), and passes every run's text through
 * escaped(). Colours come from colorOf(), which is also open to other callers.
 */
#include "rendering/RichTextMarkup.h"

#include "overlay/OverlayTheme.h"
#include "rendering/MessageTypography.h"

namespace RichTextMarkup {

namespace {

QString cssColor(const QColor &color)
{
    // HexArgb puts alpha first: opaque red gives "#ff0000", red with alpha 128 gives "#80ff0000".
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

QString escaped(const QString &text)
{
    // Escaping must come before the line feeds are replaced, or the <br> tags would be escaped
    // too: "a<b\n" becomes "a&lt;b<br>".
    QString html = text.toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

QString styleOf(TextRole role)
{
    QString style = QStringLiteral("color:") + cssColor(colorOf(role)) + u';';
    if (role == TextRole::bold) style += QStringLiteral("font-weight:%1;").arg(MessageTypography::boldWeight());
    if (role == TextRole::inlineCode) {
        QString family = MessageTypography::monospaceFamily();
        // The family name stands in single quotes inside a double-quoted style attribute, so
        // either quote in it would end the CSS string or the attribute early.
        family.remove(u'\'').remove(u'"');
        style += QStringLiteral("font-family:'%1';font-size:11px;background-color:%2;")
                     .arg(family, cssColor(OverlayTheme::inlineCodeBackground()));
    }
    return style;
}

} // namespace

QColor colorOf(TextRole role)
{
    switch (role) {
    case TextRole::unstyled:
        return {};
    case TextRole::prose:
    case TextRole::bold:
    case TextRole::inlineCode:
        return OverlayTheme::chatBody();
    case TextRole::codeComment:
        return OverlayTheme::synComment();
    case TextRole::codeString:
        return OverlayTheme::synString();
    case TextRole::codeKeyword:
        return OverlayTheme::synKeyword();
    case TextRole::codeControl:
        return OverlayTheme::synControl();
    case TextRole::codeMethod:
        return OverlayTheme::synMethod();
    case TextRole::codeNumber:
        return OverlayTheme::synNumber();
    case TextRole::codeType:
        return OverlayTheme::synType();
    case TextRole::codeVariable:
        return OverlayTheme::synVariable();
    case TextRole::codeDefault:
        return OverlayTheme::synDefault();
    }
    // The switch has no default, so a compiler can warn when a new role lacks a case; this return
    // covers values outside the enum.
    return {};
}

QString html(const StyledText &text, qreal lineSpacing)
{
    QString html;
    if (lineSpacing > 0)
        html += QStringLiteral("<div style=\"line-height:%1px;-qt-line-height-type:line-distance;\">").arg(lineSpacing);
    // pre-wrap keeps indentation and runs of spaces, and still wraps long lines.
    html += QStringLiteral("<span style=\"white-space:pre-wrap;\">");
    for (const TextRun &run : text.runs()) {
        // Unstyled runs get no span of their own and take the colour of the surrounding text.
        if (run.role == TextRole::unstyled) {
            html += escaped(run.text);
        } else {
            html += QStringLiteral("<span style=\"") + styleOf(run.role) + QStringLiteral("\">") + escaped(run.text) +
                    QStringLiteral("</span>");
        }
    }
    html += QStringLiteral("</span>");
    if (lineSpacing > 0) html += QStringLiteral("</div>");
    return html;
}

} // namespace RichTextMarkup
