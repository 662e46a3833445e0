/*
 * Writes to the ordinary clipboard, not the mouse selection, and gives the program one shared
 * instance, built on the first call to Clipboard::system.
 */
#include "platform/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool SystemClipboard::writeText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == text;
}

Clipboard &Clipboard::system()
{
    static SystemClipboard clipboard;
    return clipboard;
}
