/*
 * Resolves symbol names to SVG resources, as an address or as recoloured data. Both ways replace
 * an unknown name with the question-mark symbol.
 */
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
    // Refusing a slash keeps a name from reaching into another resource folder.
    return !symbolName.isEmpty() && !symbolName.contains(u'/') && QFile::exists(resourcePath(symbolName));
}

QString SymbolIcons::source(const QString &symbolName)
{
    return QStringLiteral("qrc") + resourcePath(has(symbolName) ? symbolName : QStringLiteral("questionmark.circle"));
}

QByteArray SymbolIcons::tintedSvg(const QString &symbolName, const QColor &color)
{
    const QString name = has(symbolName) ? symbolName : QStringLiteral("questionmark.circle");
    const QByteArray hex = color.name(QColor::HexRgb).toUpper().toLatin1();
    // Every symbol view paints again on each change: keep each tinted artwork once.
    static QHash<QString, QByteArray> tinted;
    // Built from the resolved name, so unknown names of one colour share an entry.
    const QString key = name + u' ' + QString::fromLatin1(hex);
    if (const auto found = tinted.constFind(key); found != tinted.cend()) return *found;
    QFile file(resourcePath(name));
    // A failed read is not stored, so the next call tries again.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The artwork is drawn in white only.
    return *tinted.insert(key, file.readAll().replace("#FFFFFF", hex));
}
