/*
 * Looks up the system's fixed-width font family once and computes capped code heights.
 */
#include "rendering/MessageTypography.h"

#include <QFontDatabase>

#include <algorithm>

QString MessageTypography::monospaceFamily()
{
    static const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

qreal MessageTypography::cappedCodeBodyHeight(int lineCount, int maxVisibleLines)
{
    // 20 lines capped at 12 give 12 * 19 + 24 = 252.
    return std::min(qreal(lineCount), qreal(maxVisibleLines)) * codeRowHeight + codeBodyPadding;
}
