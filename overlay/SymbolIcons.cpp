#include "overlay/SymbolIcons.h"

#include <QFile>
#include <QHash>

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
    const QString name = has(symbolName) ? symbolName : QStringLiteral("questionmark.circle");
    const QString hex = color.name(QColor::HexRgb).toUpper();
    if (hex == QLatin1String("#FFFFFF")) return source(name);
    // Every symbol view asks for its colour on each binding change: keep each tinted icon once.
    static QHash<QString, QString> tinted;
    const QString key = name + u' ' + hex;
    if (const auto found = tinted.constFind(key); found != tinted.cend()) return *found;
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) return source(name);
    // The artwork is drawn in white only.
    QByteArray svg = file.readAll().replace("#FFFFFF", hex.toLatin1());
    return *tinted.insert(key, QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64()));
}
