#include "overlay/SymbolIcons.h"

#include <QFile>

namespace {

QString resourcePath(const QString &symbolName)
{
    return QStringLiteral(":/icons/symbols/%1.svg").arg(symbolName);
}

} // namespace

bool SymbolIcons::has(const QString &symbolName)
{
    return !symbolName.isEmpty() && !symbolName.contains(u'/') && QFile::exists(resourcePath(symbolName));
}

QString SymbolIcons::source(const QString &symbolName)
{
    return QStringLiteral("qrc") + resourcePath(has(symbolName) ? symbolName : QStringLiteral("questionmark.circle"));
}

QString SymbolIcons::tintedSource(const QString &symbolName, const QColor &color)
{
    QFile file(resourcePath(has(symbolName) ? symbolName : QStringLiteral("questionmark.circle")));
    if (!file.open(QIODevice::ReadOnly)) return source(symbolName);
    // The artwork is drawn in white only.
    QByteArray svg = file.readAll().replace("#FFFFFF", color.name(QColor::HexRgb).toLatin1());
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}
