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
