#pragma once

#include "rendering/CodeLinesModel.h"
#include "rendering/MessageRenderModel.h"
#include "rendering/MessageTypography.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Clipboard;
class Clock;

// What a code block view shows: the header's language label and Copy button, and the numbered rows,
// plain while an answer streams or highlighted once it is finished. Long code scrolls inside a body of
// capped height. "Copied" shows for 1.5 s after a copy that the clipboard took; each copy schedules its
// own reset.
class CodeBlockModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Code blocks are made by the answer body")
    // A block that grows while its answer streams changes its code and perhaps its line count on every
    // update, never its label or form: each has its own signal, so an update wakes only what depends on it.
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY contentChanged)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY contentChanged)
    Q_PROPERTY(bool languageInCapsule READ languageInCapsule NOTIFY contentChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY lineCountChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY lineCountChanged)
    Q_PROPERTY(qreal cappedBodyHeight READ cappedBodyHeight NOTIFY lineCountChanged)
    Q_PROPERTY(CodeLinesModel *lines READ lines CONSTANT)
    Q_PROPERTY(QColor plainLineColor READ plainLineColor CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copiedChanged)
    Q_PROPERTY(QUrl copyIcon READ copyIcon NOTIFY copiedChanged)
    Q_PROPERTY(QColor copyForeground READ copyForeground NOTIFY copiedChanged)
    Q_PROPERTY(QColor copyFill READ copyFill NOTIFY copiedChanged)
public:
    static constexpr qint64 copiedResetMs = 1500;

    explicit CodeBlockModel(QObject *parent = nullptr);
    CodeBlockModel(Clipboard &clipboard, Clock &clock, QObject *parent = nullptr);

    // The plain and the highlighted block are separate views: switching between them starts "Copy" afresh.
    // Plain code that only grew at its end, as a streamed block does, is cut into rows again from its
    // last row on.
    void showPlain(const QString &language, const QString &code);
    // The rows take the block's language: each row is highlighted when a view reads it.
    void showHighlighted(const MessageRenderModel::CodeBlock &block);
    void showHighlighted(const QString &language, const QString &code);

    Q_INVOKABLE void copy();

    QString code() const { return m_code; }
    bool highlighted() const { return m_highlighted; }
    QString languageLabel() const;
    bool languageInCapsule() const { return !m_language.isEmpty(); }
    int lineCount() const { return m_lines.rowCount(); }
    bool scrolls() const { return lineCount() > MessageTypography::maxVisibleCodeLines; }
    qreal cappedBodyHeight() const;
    CodeLinesModel *lines() { return &m_lines; }
    static QColor plainLineColor();
    bool copied() const { return m_copied; }
    QString copyLabel() const;
    QUrl copyIcon() const;
    QColor copyForeground() const;
    QColor copyFill() const;

signals:
    void contentChanged();
    void codeChanged();
    void lineCountChanged();
    void copiedChanged();

private:
    void show(const QString &language, const QString &code, bool highlighted);
    void setCode(const QString &code, qsizetype unchangedRows);
    void setCopied(bool copied);

    Clipboard &m_clipboard;
    Clock &m_clock;
    QString m_language;
    QString m_code;
    bool m_highlighted = false;
    bool m_copied = false;
    CodeLinesModel m_lines;
};
