#pragma once

#include "rendering/StyledText.h"

#include <QColor>
#include <QString>

// Styled answer text as the rich text that Qt Quick's text items draw. Answer text is never read as
// markup: every character is escaped and only styled <span> elements and <br> line breaks are produced,
// so nothing in an answer can become a link, an image or a remote load. Main thread (reads fonts).
namespace RichTextMarkup {

// `lineSpacing`: extra space between the wrapped lines of the text, in pixels.
QString html(const StyledText &text, qreal lineSpacing = 0);
QColor colorOf(TextRole role); // invalid for unstyled text

} // namespace RichTextMarkup
