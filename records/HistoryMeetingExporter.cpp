/*
 * Turns a record into a Markdown file on disk. The name is built in a fixed chain: a base from the
 * title or the mode and day, then separators replaced, ends trimmed and length capped. The
 * extension comes last, so the cap can never cut it off. Exporting takes it off again and hands
 * stem and extension to the writer separately, which leaves room for a number between them.
 * Failures come back as error values.
 */
#include "records/HistoryMeetingExporter.h"

#include "support/Graphemes.h"
#include "support/PrivateFiles.h"
#include "support/Text.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

namespace HistoryMeetingExporter {

namespace {

const QString markdownExtension = QStringLiteral(".md");

QString modeLabel(const QString &modeID)
{
    // Not the display names of titles: "team_meet" is a plain "Meeting" in a file name.
    static const QHash<QString, QString> labels{{QStringLiteral("general"), QStringLiteral("General")},
                                                {QStringLiteral("team_meet"), QStringLiteral("Meeting")},
                                                {QStringLiteral("interview"), QStringLiteral("Interview")},
                                                {QStringLiteral("coding"), QStringLiteral("Coding")}};
    return labels.value(modeID, QStringLiteral("Meeting"));
}

QString baseName(const InterviewRecord &record)
{
    // A title of nothing but whitespace counts as no title and falls through to the mode and day.
    if (record.setup.meetingTitle) {
        const QString title = Text::trimmed(*record.setup.meetingTitle, Text::Trim::whitespacesAndNewlines);
        if (!title.isEmpty()) return title;
    }
    // The first segment's start wins over the planned time, and the creation time is the last
    // resort.
    const QDateTime day = !record.segments.isEmpty() ? record.segments.first().startedAt
                          : record.setup.scheduledAt ? *record.setup.scheduledAt
                                                     : record.createdAt;
    // A missing or unknown zone ID gives an invalid zone, replaced by the system's. The zone can
    // change the day: 23:30 UTC is already tomorrow at UTC+2.
    QTimeZone zone = record.setup.timeZoneID ? QTimeZone(record.setup.timeZoneID->toUtf8()) : QTimeZone();
    if (!zone.isValid()) zone = QTimeZone::systemTimeZone();
    return modeLabel(record.setup.modeID) + QLatin1Char(' ') + day.toTimeZone(zone).toString(u"yyyy-MM-dd");
}

bool separates(char32_t codePoint)
{
    if (codePoint == U'/' || codePoint == U':' || codePoint == U'\\') return true;
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Runs of control characters, slashes, colons and backslashes become one "-"; at either end they vanish.
QString safeName(const QString &name)
{
    // Starts with one empty piece so that last() is valid from the first character on. "a:/b"
    // gives "a", "" and "b"; dropping the empty piece leaves "a-b".
    QStringList pieces(QString{});
    for (const char32_t codePoint : name.toUcs4()) {
        if (separates(codePoint))
            pieces.append(QString());
        else
            pieces.last() += QString::fromUcs4(&codePoint, 1);
    }
    pieces.removeAll(QString());
    return pieces.join(QLatin1Char('-'));
}

bool trimsAway(char32_t codePoint)
{
    // Dots go as well, so a title such as ".notes" does not become a hidden file.
    return codePoint == U'.' || Text::isTrimmed(codePoint, Text::Trim::whitespacesAndNewlines);
}

QString trimmedName(const QString &name)
{
    const QList<uint> codePoints = name.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && trimsAway(codePoints.at(first)))
        ++first;
    while (last > first && trimsAway(codePoints.at(last - 1)))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()) + first, last - first);
}

// Whole characters from the start while the UTF-8 length stays within the cap.
QString cappedName(const QString &name)
{
    const Graphemes characters(name);
    qsizetype bytes = 0;
    qsizetype kept = 0;
    for (; kept < characters.size(); ++kept) {
        // Added before the check, so a four-byte character that starts at byte 178 is left out
        // whole.
        bytes += characters.at(kept).toUtf8().size();
        if (bytes > maxStemBytes) break;
    }
    return characters.mid(0, kept);
}

} // namespace

QString fileName(const InterviewRecord &record)
{
    const QString stem = cappedName(trimmedName(safeName(baseName(record))));
    // A title such as "///" has nothing left by here.
    return (stem.isEmpty() ? QStringLiteral("Meeting") : stem) + markdownExtension;
}

std::expected<QString, RecordExportError> exportRecord(const InterviewRecord &record, const QString &folder)
{
    if (!PrivateFiles::makeFolder(folder, PrivateFiles::Narrow::createdOnly))
        return std::unexpected(RecordExportError{QStringLiteral("Could not create the folder ") + folder});
    const QString name = fileName(record);
    const QByteArray content = record.markdown().toUtf8();
    const auto written =
        PrivateFiles::writeUnderFreeName(folder, name.chopped(markdownExtension.size()), markdownExtension, content);
    if (!written) return std::unexpected(RecordExportError{written.error()});
    return *written;
}

} // namespace HistoryMeetingExporter
