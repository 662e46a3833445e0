#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One chat message's text, held in C++ and handed to its views as an object. An answer that streams in
// changes its text every tenth of a second: passed to the views as a string, each change would make the
// script engine hold a copy of the whole text, and collect garbage ever more often as the answer grows.
// The answer view reads the text from here directly; a view reads `text` only where it shows a short text
// or copies one. Main thread only.
class MessageTextSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Its length, for a view that sizes a place for the text without reading it.
    Q_PROPERTY(int length READ length NOTIFY textChanged)
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    int length() const { return int(m_text.size()); }
    void setText(const QString &text);

signals:
    void textChanged();

private:
    QString m_text;
};
