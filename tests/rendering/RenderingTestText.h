/*
 * Turns segments, styled runs and prose lines into short strings, so that a test table can state a
 * whole result as a QStringList and a failure prints readably. The describe overloads build on
 * each other: a prose line is described through the description of its runs.
 */
#pragma once

#include "rendering/MessageSegment.h"
#include "rendering/ProseLine.h"
#include "rendering/StyledText.h"

#include <QStringList>

// Compact, readable forms for table tests: "¶" stands for a line feed and "≡" for a code fence in case
// texts; segments, runs and prose lines are compared through short descriptions.
namespace RenderingTestText {

// For example "≡py¶x¶≡" becomes a fenced py block holding x. The input is read as UTF-8.
inline QString t(const char *utf8)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(QString::fromUtf8("¶"), QStringLiteral("\n"));
    text.replace(QString::fromUtf8("≡"), QStringLiteral("```"));
    return text;
}

// Code reads "C|language|body" and prose "P|text"; code without a tag shows as "C||x". Both
// arguments go in by one arg call, so a "%2" inside the language is not replaced.
inline QStringList describe(const MessageSegments &segments)
{
    QStringList result;
    for (const MessageSegment &segment : segments) {
        result.append(segment.isCode() ? QStringLiteral("C|%1|%2").arg(segment.language, segment.body)
                                       : QStringLiteral("P|%1").arg(segment.text));
    }
    return result;
}

// There is no default branch, so a compiler can warn when a role is added. Values outside the
// enumeration give an empty name.
inline QString roleName(TextRole role)
{
    switch (role) {
    case TextRole::unstyled:
        return QStringLiteral("unstyled");
    case TextRole::prose:
        return QStringLiteral("prose");
    case TextRole::bold:
        return QStringLiteral("bold");
    case TextRole::inlineCode:
        return QStringLiteral("code");
    case TextRole::codeComment:
        return QStringLiteral("comment");
    case TextRole::codeString:
        return QStringLiteral("string");
    case TextRole::codeKeyword:
        return QStringLiteral("keyword");
    case TextRole::codeControl:
        return QStringLiteral("control");
    case TextRole::codeMethod:
        return QStringLiteral("method");
    case TextRole::codeNumber:
        return QStringLiteral("number");
    case TextRole::codeType:
        return QStringLiteral("type");
    case TextRole::codeVariable:
        return QStringLiteral("variable");
    case TextRole::codeDefault:
        return QStringLiteral("default");
    }
    return {};
}

// One entry for each run, so tests also see how text is split or merged into runs.
inline QStringList describe(const StyledText &text)
{
    QStringList result;
    for (const TextRun &run : text.runs())
        result.append(roleName(run.role) + u':' + run.text);
    return result;
}

inline QString gapName(ProseGapBefore gap)
{
    switch (gap) {
    case ProseGapBefore::none:
        return QStringLiteral("none");
    case ProseGapBefore::paragraph:
        return QStringLiteral("paragraph");
    case ProseGapBefore::preList:
        return QStringLiteral("preList");
    case ProseGapBefore::listItem:
        return QStringLiteral("listItem");
    }
    return {};
}

// "B1 listItem|prose:text" for a bullet at depth 1, "P0 none|..." for a paragraph.
inline QStringList describe(const ProseLines &lines)
{
    QStringList result;
    for (const ProseLine &line : lines) {
        // The runs are joined by commas without escaping.
        result.append(QStringLiteral("%1%2 %3|%4")
                          .arg(QChar(line.isBullet ? u'B' : u'P'))
                          .arg(line.listDepth)
                          .arg(gapName(line.gapBefore), describe(line.attributed).join(u',')));
    }
    return result;
}

} // namespace RenderingTestText
