/*
 * Holds the code, language and copy state of one block and passes the code on to a rows model that
 * cuts it into lines. Both forms, plain and highlighted, go through the same path, except that
 * plain code which only grew skips to the last step and keeps its earlier rows. Signals are
 * emitted after the state they report has been updated, so a listener reads the new values.
 */
#include "rendering/CodeBlockModel.h"

#include "overlay/OverlayTheme.h"
#include "platform/Clipboard.h"
#include "support/Clock.h"
#include "support/Logging.h"
#include "support/Text.h"

CodeBlockModel::CodeBlockModel(QObject *parent)
    : CodeBlockModel(Clipboard::system(), Clock::system(), parent)
{
}

// The clipboard and clock are held by reference and not owned, so both must outlive the block.
CodeBlockModel::CodeBlockModel(Clipboard &clipboard, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_clock(clock)
{
}

void CodeBlockModel::showPlain(const QString &language, const QString &code)
{
    const qsizetype lastRow = m_lines.rowCount() - 1;
    if (!m_highlighted && lastRow >= 0 && language == m_language && code.size() >= m_code.size() &&
        code.startsWith(m_code)) {
        // The last row may have been cut off in mid-line, so it is not counted as unchanged: with
        // 5 rows, 4 are kept and the fifth is cut again along with the new text. Language and form
        // are the same here, so `contentChanged` is not due.
        setCode(code, lastRow);
        return;
    }
    show(language, code, false);
}

void CodeBlockModel::showHighlighted(const MessageRenderModel::CodeBlock &block)
{
    showHighlighted(block.language, block.fullCode);
}

void CodeBlockModel::showHighlighted(const QString &language, const QString &code)
{
    show(language, code, true);
}

void CodeBlockModel::show(const QString &language, const QString &code, bool highlighted)
{
    if (highlighted != m_highlighted) setCopied(false);
    // Compared before the members are overwritten; afterwards there would be no difference to
    // find.
    const bool changed = language != m_language || highlighted != m_highlighted;
    m_language = language;
    m_highlighted = highlighted;
    m_lines.setHighlightLanguage(highlighted ? std::optional(language) : std::nullopt);
    setCode(code, 0);
    if (changed) emit contentChanged();
}

void CodeBlockModel::setCode(const QString &code, qsizetype unchangedRows)
{
    const bool changed = code.size() != m_code.size() || code != m_code;
    // Taken before the rows are cut again, as the count comes from the rows model itself.
    const int lines = lineCount();
    m_code = code;
    m_lines.setCode(code, unchangedRows);
    if (changed) emit codeChanged();
    if (lineCount() != lines) emit lineCountChanged();
}

void CodeBlockModel::copy()
{
    if (!m_clipboard.writeText(m_code)) {
        qCWarning(lcRendering) << "the clipboard did not take the copied code";
        // Clears a "Copied" left from an earlier copy, so the button does not claim success for
        // this one.
        setCopied(false);
        return;
    }
    setCopied(true);
    m_clock.schedule(copiedResetMs, this, [this] { setCopied(false); });
}

QString CodeBlockModel::languageLabel() const
{
    return m_language.isEmpty() ? QStringLiteral("code") : Text::lowercased(m_language);
}

qreal CodeBlockModel::cappedBodyHeight() const
{
    return MessageTypography::cappedCodeBodyHeight(lineCount(), MessageTypography::maxVisibleCodeLines);
}

QColor CodeBlockModel::plainLineColor()
{
    QColor color = OverlayTheme::textPrimary();
    color.setAlphaF(0.92f);
    return color;
}

QString CodeBlockModel::copyLabel() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QUrl CodeBlockModel::copyIcon() const
{
    return QUrl(m_copied ? QStringLiteral("qrc:/icons/checkmark.svg") : QStringLiteral("qrc:/icons/copy.svg"));
}

QColor CodeBlockModel::copyForeground() const
{
    return m_copied ? OverlayTheme::success() : OverlayTheme::textMuted();
}

QColor CodeBlockModel::copyFill() const
{
    return OverlayTheme::white(m_copied ? 0.10 : 0.07);
}

// Setting the same state again emits nothing, so a reset that comes when the label is already back
// to "Copy" wakes no view.
void CodeBlockModel::setCopied(bool copied)
{
    if (copied == m_copied) return;
    m_copied = copied;
    emit copiedChanged();
}
