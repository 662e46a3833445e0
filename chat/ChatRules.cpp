#include "chat/ChatRules.h"

#include "chat/ChatColumnRules.h"
#include "chat/ComposerRules.h"
#include "chat/HistoryPaneRules.h"
#include "chat/StatusBanner.h"
#include "chat/TranscriptPaneRules.h"
#include "overlay/OverlayTheme.h"
#include "overlay/OverlayUIHelpers.h"
#include "platform/Clipboard.h"
#include "settings/ModeStore.h"

namespace {

std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QDateTime dateOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    return ok ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

HistoryRecord recordOf(const QVariantMap &map)
{
    HistoryRecord record;
    record.id = map.value("id").toString();
    record.ownerID = map.value("ownerID").toString();
    record.createdAt = dateOf(map.value("createdAt"));
    record.modeID = map.value("modeID").toString();
    const QDateTime ended = dateOf(map.value("endedAt"));
    if (ended.isValid()) record.endedAt = ended;
    record.isScheduled = map.value("isScheduled").toBool();
    record.hasDetails = map.value("hasDetails", true).toBool();
    record.hasExportableContent = map.value("hasExportableContent").toBool();
    record.transcriptLines = map.value("transcript").toStringList();
    record.fullTranscript = record.transcriptLines.join(u'\n');
    for (const QVariant &message : map.value("messages").toList())
        record.messages.append({message.toMap().value("role").toString(), message.toMap().value("text").toString()});
    record.displayTitle = map.value("title").toString();
    return record;
}

QVariantList messagesOf(const QList<HistoryMessage> &messages)
{
    QVariantList list;
    for (const HistoryMessage &message : messages)
        list.append(QVariantMap{{"role", message.role}, {"text", message.text}});
    return list;
}

QList<HistoryRecord> recordsOf(const QVariantList &list)
{
    QList<HistoryRecord> records;
    for (const QVariant &value : list)
        records.append(recordOf(value.toMap()));
    return records;
}

std::optional<HistoryMode> modeOf(const QString &modeID)
{
    const ModeStore *modes = ModeStore::shared();
    if (!modes) return std::nullopt;
    const auto mode = modes->mode(modeID);
    if (!mode) return std::nullopt;
    return HistoryMode{mode->name, mode->icon};
}

} // namespace

qreal ChatRules::bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop,
                                    bool hasLatestQuestion)
{
    return ChatColumnRules::bottomSpacerHeight(viewportHeight, endMarkerBottom, latestQuestionTop, hasLatestQuestion);
}

bool ChatRules::showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom, bool current)
{
    return ChatColumnRules::showsScrollToLatest(viewportHeight, endMarkerBottom).value_or(current);
}

int ChatRules::firstVisibleIndex(int messageCount, bool meetingFocusMode, bool showFullChat)
{
    return ChatColumnRules::firstVisibleIndex(messageCount, meetingFocusMode, showFullChat);
}

QString ChatRules::showEarlierLabel(int hiddenCount)
{
    return ChatColumnRules::showEarlierLabel(hiddenCount);
}

int ChatRules::loadingDotsPhase(double msecsSinceEpoch)
{
    return ChatColumnRules::loadingDotsPhase(qint64(msecsSinceEpoch));
}

bool ChatRules::showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine)
{
    return ComposerRules::showsQuickActions(showQuestionDetected, detectedQuestionLine);
}

bool ChatRules::showsStatusFooter(const QString &status, bool isLoading, bool showsStandaloneLoadingRow,
                                  bool hasInterruptedQuestion, const QVariant &lastMessageText)
{
    return StatusBannerRules::showsStatusFooter(
        {status, isLoading, showsStandaloneLoadingRow, hasInterruptedQuestion, optionalText(lastMessageText)});
}

QString ChatRules::transcriptSubtitle(bool paused)
{
    return TranscriptPaneRules::pageSubtitle(paused);
}

QString ChatRules::transcriptEmptyText(int committedLineCount, const QString &latestLine, bool paused)
{
    return TranscriptPaneRules::pageEmptyText(committedLineCount, latestLine, paused).value_or(QString());
}

QString ChatRules::transcriptPendingLine(bool meetingListening, const QString &latestLine,
                                         const QVariant &lastCommitted)
{
    return TranscriptPaneRules::pagePendingLine(meetingListening, latestLine, optionalText(lastCommitted))
        .value_or(QString());
}

QVariantList ChatRules::historyGroups(const QVariantList &records, const QString &userID, const QString &liveID)
{
    const HistoryCalendar calendar = HistoryCalendar::current();
    const auto visible = HistoryPaneRules::visibleRecords(recordsOf(records), nonEmpty(userID));
    const auto groups = HistoryDays::group(visible, QDateTime::currentDateTime(), calendar,
                                           [](const HistoryRecord &record) { return record.createdAt; });
    QVariantList result;
    for (const auto &group : groups) {
        QVariantList rows;
        for (const HistoryRecord &record : group.records) {
            const auto mode = modeOf(record.modeID);
            const QString subtitle = HistoryPaneRules::rowSubtitle(record, mode, nonEmpty(liveID), calendar);
            const bool canExport = HistoryPaneRules::rowCanExport(record);
            rows.append(QVariantMap{{"id", record.id},
                                    {"title", record.displayTitle},
                                    {"subtitle", subtitle},
                                    {"icon", HistoryPaneRules::modeIcon(mode)},
                                    {"canExport", canExport},
                                    {"exportHelp", HistoryPaneRules::exportHelp(canExport)},
                                    {"canDelete", HistoryPaneRules::rowCanDelete(nonEmpty(liveID))},
                                    {"accessibleName", record.displayTitle + QStringLiteral(", ") + subtitle}});
        }
        result.append(QVariantMap{{"day", group.day}, {"title", group.title}, {"rows", rows}});
    }
    return result;
}

QVariantMap ChatRules::historyDetail(const QVariantList &records, const QString &selection, const QString &userID,
                                     const QString &liveID)
{
    const auto record = HistoryPaneRules::openRecord(recordsOf(records), nonEmpty(selection), nonEmpty(userID));
    if (!record) return {};
    const auto mode = modeOf(record->modeID);
    const bool canExport = HistoryPaneRules::detailCanExport(*record);
    const bool hasTranscript = HistoryPaneRules::detailHasTranscript(*record);
    return {{"id", record->id},
            {"title", record->displayTitle},
            {"subtitle", HistoryPaneRules::detailSubtitle(*record, mode, HistoryCalendar::current())},
            {"icon", HistoryPaneRules::modeIcon(mode)},
            {"canExport", canExport},
            {"exportHelp", HistoryPaneRules::exportHelp(canExport)},
            {"hasTranscript", hasTranscript},
            {"copyHelp", HistoryPaneRules::copyTranscriptHelp(hasTranscript)},
            {"transcript", record->fullTranscript},
            {"lines", record->transcriptLines},
            {"messages", messagesOf(record->messages)},
            {"hasDetails", record->hasDetails},
            {"canResume", liveID.isEmpty()}};
}

bool ChatRules::copyToPasteboard(const QString &text)
{
    return OverlayUIHelpers::copyToPasteboard(Clipboard::system(), text);
}

QVariantList ChatRules::modes()
{
    QVariantList result;
    if (const ModeStore *store = ModeStore::shared())
        for (const AssistMode &mode : store->allModes())
            result.append(QVariantMap{
                {"id", mode.id}, {"name", mode.name}, {"icon", mode.icon}, {"description", mode.description}});
    return result;
}

QColor ChatRules::accentColor(const QString &accent)
{
    // The platform's warning and error hues beside the palette's accents.
    if (accent == QLatin1String("orange")) return QColor(0xFF, 0x9F, 0x0A);
    if (accent == QLatin1String("red")) return QColor(0xFF, 0x45, 0x3A);
    if (accent == QLatin1String("brandMist")) return OverlayTheme::brandMist();
    return OverlayTheme::accentBlue();
}
