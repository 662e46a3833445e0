/*
 * Turns a session's transcript, chat, notes and optional summary into one document and saves it.
 * exportNotes drives the work: it settles the folder, takes name and extension from the format,
 * has buildHTML or buildMarkdown make the whole text in memory, and only then writes it as UTF-8.
 * Both builders put the parts in the same order: notes, summary, transcript, conversation. Empty
 * notes, transcript or messages, or an absent summary, leave no heading behind. The builders touch
 * no files, so their text can be had without an export.
 */
#include "records/MeetingNotesExporter.h"

#include "records/MeetingTimeLabels.h"
#include "settings/SettingValues.h"
#include "support/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace MeetingExportFormats {

// The extension comes without its dot: fileName and exportNotes each put the dot in front
// themselves.
QString fileExtension(MeetingExportFormat format)
{
    return format == MeetingExportFormat::html ? QStringLiteral("doc") : QStringLiteral("md");
}

} // namespace MeetingExportFormats

namespace MeetingNotesExporter {
namespace {

// The head of every HTML document, up to and with the opening body tag.
const char htmlHead[] =
    "<!DOCTYPE html>\n"
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
    "      xmlns:w=\"urn:schemas-microsoft-com:office:word\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\"/>\n"
    "<title>Quillet Meeting Notes</title>\n"
    "<!--[if gte mso 9]><xml><w:WordDocument><w:View>Print</w:View></w:WordDocument></xml><![endif]-->\n"
    "<style>\n"
    "  body { font-family: Calibri, Arial, sans-serif; font-size: 11pt; line-height: 1.45; color: #111; }\n"
    "  h1 { font-size: 20pt; color: #1a1a1a; border-bottom: 1px solid #ccc; padding-bottom: 6pt; }\n"
    "  h2 { font-size: 14pt; margin-top: 18pt; color: #222; }\n"
    "  h3 { font-size: 12pt; margin-top: 12pt; color: #333; }\n"
    "  pre.transcript { white-space: pre-wrap; font-family: Menlo, Consolas, monospace; font-size: 10pt;\n"
    "    background: #f5f5f5; padding: 10pt; border: 1px solid #ddd; }\n"
    "  .message { margin: 10pt 0; padding: 8pt 10pt; border-left: 3pt solid #ddd; }\n"
    "  .message.user { border-left-color: #2563eb; background: #eff6ff; }\n"
    "  .message.assistant { border-left-color: #6b7280; background: #f9fafb; }\n"
    "  .role { margin: 0 0 4pt 0; }\n"
    "  ul.notes li { margin: 3pt 0; }\n"
    "  .time { color: #888; font-size: 9pt; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

// Ampersands first, so the entities made afterwards are not escaped again. Apostrophes stay.
QString escapeHTML(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // Double quotes are replaced too, so the result also fits inside a double-quoted attribute.
    // Escape each piece of text before it is joined with markup; escaping a finished fragment
    // would turn its tags into visible text.
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

// Both documents take their date from here, in the system's time zone. fileName uses UTC instead,
// so the hour in the document can differ from the hour in the file's name.
QString exportTime(const QDateTime &exportedAt)
{
    return MeetingTimeLabels::numericDateTime(exportedAt);
}

// A question's own note is not shown: only answers carry one in the documents.
std::optional<QString> contextNote(const ConversationEntry &entry)
{
    return entry.message.isUser() ? std::nullopt : entry.message.contextNote;
}

// Only the entries are escaped. The heading goes in as it is, so it must be a literal that is
// valid HTML text.
void appendHTMLList(QString &html, const char *heading, const QStringList &entries)
{
    // Returning before the heading is written keeps a title from standing over nothing, and spares
    // the callers the check.
    if (entries.isEmpty()) return;
    html += QLatin1String("<h3>") + QLatin1String(heading) + QLatin1String("</h3><ul>\n");
    for (const QString &entry : entries)
        html += QLatin1String("<li>") + escapeHTML(entry) + QLatin1String("</li>\n");
    html += QLatin1String("</ul>\n");
}

// The bullet carries its own trailing blank, because the entry is joined right behind it. With
// "### Topics", "- " and the entries a and b, the lines added are "### Topics", "", "- a", "- b"
// and "", which puts a blank line on either side of the list.
void appendMarkdownList(QStringList &lines, const char *heading, const char *bullet, const QStringList &entries)
{
    if (entries.isEmpty()) return;
    lines << QLatin1String(heading) << QString();
    for (const QString &entry : entries)
        lines << QLatin1String(bullet) + entry;
    lines << QString();
}

} // namespace

QString buildHTML(const QString &transcript, const QList<ConversationEntry> &messages, const QList<MeetingNote> &notes,
                  const std::optional<SummaryResult> &summary, const QDateTime &exportedAt)
{
    QString html = QString::fromUtf8(htmlHead);
    html += QLatin1String("<h1>Quillet Meeting Notes</h1>\n<p><strong>Exported:</strong> ") +
            escapeHTML(exportTime(exportedAt)) + QLatin1String("</p>");

    if (!notes.isEmpty()) {
        html += QLatin1String("<h2>Notes</h2><ul class=\"notes\">\n");
        for (const MeetingNote &note : notes) {
            // The marker is ready-made HTML and joins unescaped, while the body and the time label
            // go through escapeHTML. A plain note keeps the marker empty.
            QString marker;
            switch (note.kind()) {
            case MeetingNote::Kind::actionItem:
                marker = QStringLiteral("<strong>&#9744; Action:</strong> ");
                break;
            case MeetingNote::Kind::decision:
                marker = QStringLiteral("<strong>Decision:</strong> ");
                break;
            case MeetingNote::Kind::note:
                break;
            }
            html += QLatin1String("<li>") + marker + escapeHTML(note.body()) + QLatin1String(" <span class=\"time\">") +
                    escapeHTML(note.timeLabel()) + QLatin1String("</span></li>\n");
        }
        html += QLatin1String("</ul>\n");
    }

    // A summary that is present always gets its paragraph and its model line; the three lists drop
    // out one by one when empty.
    if (summary) {
        html += QLatin1String("<h2>AI Summary</h2>\n<p>") + escapeHTML(summary->summary) + QLatin1String("</p>\n");
        appendHTMLList(html, "Topics", summary->topics);
        appendHTMLList(html, "Key decisions", summary->keyDecisions);
        appendHTMLList(html, "Action items", summary->actionItems);
        html += QLatin1String("<p><em>Generated by Quillet Cloud (") + escapeHTML(summary->model) +
                QLatin1String(")</em></p>\n");
    }

    // The transcript keeps its line breaks as they are, because the pre element shows them. The
    // chat text further down sits in ordinary paragraphs and needs break tags instead.
    if (!transcript.isEmpty()) {
        html += QLatin1String("<h2>Live transcript</h2>\n<pre class=\"transcript\">") + escapeHTML(transcript) +
                QLatin1String("</pre>\n");
    }

    if (!messages.isEmpty()) {
        html += QLatin1String("<h2>Conversation</h2>\n");
        for (const ConversationEntry &message : messages) {
            const bool isUser = message.message.isUser();
            QString role = isUser ? QStringLiteral("You") : QStringLiteral("Assistant");
            // The provider joins the role before the escaping below, so its text is escaped along
            // with the label.
            if (message.provider) role += QLatin1String(" (") + *message.provider + QLatin1Char(')');
            html += isUser ? QLatin1String("<div class=\"message user\">\n")
                           : QLatin1String("<div class=\"message assistant\">\n");
            html += QLatin1String("<p class=\"role\"><strong>") + escapeHTML(role) + QLatin1String("</strong></p>\n");
            if (const auto note = contextNote(message))
                html += QLatin1String("<p class=\"context-note\">Context note: ") + escapeHTML(*note) +
                        QLatin1String("</p>\n");
            // The text is escaped first and its newlines replaced second; the other way round, the
            // inserted break tags would be escaped and show up as text. The replacement works on
            // the escaped copy, so the message itself stays unchanged.
            html += QLatin1String("<p>") +
                    escapeHTML(message.message.text).replace(QLatin1Char('\n'), QLatin1String("<br/>")) +
                    QLatin1String("</p>\n</div>");
        }
    }

    // Closes the two elements that htmlHead leaves open, so the two texts must change together.
    html += QLatin1String("\n</body>\n</html>");
    return html;
}

QString buildMarkdown(const QString &transcript, const QList<ConversationEntry> &messages,
                      const QList<MeetingNote> &notes, const std::optional<SummaryResult> &summary,
                      const QDateTime &exportedAt)
{
    // One entry is one output line and an empty string is a blank line. The final join puts breaks
    // only between entries, so each section ends with an empty entry that parts it from the next.
    QStringList lines{QStringLiteral("# Quillet Meeting Notes"), QString(),
                      QStringLiteral("**Exported:** ") + exportTime(exportedAt), QString()};

    if (!notes.isEmpty()) {
        lines << QStringLiteral("## Notes") << QString();
        // The note supplies its whole line here, whereas buildHTML picks a marker by kind, so a
        // new kind has to be considered in both places.
        for (const MeetingNote &note : notes)
            lines << note.markdownLine();
        lines << QString();
    }

    if (summary) {
        lines << QStringLiteral("## AI Summary") << QString() << summary->summary << QString();
        appendMarkdownList(lines, "### Topics", "- ", summary->topics);
        appendMarkdownList(lines, "### Key decisions", "- ", summary->keyDecisions);
        appendMarkdownList(lines, "### Action items", "- [ ] ", summary->actionItems);
    }

    // The transcript goes in as a single entry; line breaks inside it pass through the join
    // untouched.
    if (!transcript.isEmpty())
        lines << QStringLiteral("## Live transcript") << QString() << QStringLiteral("```") << transcript
              << QStringLiteral("```") << QString();

    if (!messages.isEmpty()) {
        lines << QStringLiteral("## Conversation") << QString();
        for (const ConversationEntry &message : messages) {
            lines << (message.message.isUser() ? QStringLiteral("### You") : QStringLiteral("### Assistant"))
                  << QString();
            if (const auto note = contextNote(message)) lines << QStringLiteral("Context note: ") + *note << QString();
            lines << message.message.text << QString();
        }
    }
    // The last entry is an empty string whichever sections were written, so the text ends with a
    // line break.
    return lines.join(QLatin1Char('\n'));
}

// Converting to UTC first makes the name independent of the system's zone: 22:03 at GMT+01:00 on
// 25 December 2026 gives "meeting-2026-12-25T21:03:00Z.md" for Markdown.
QString fileName(MeetingExportFormat format, const QDateTime &now)
{
    return QStringLiteral("meeting-") + now.toUTC().toString(Qt::ISODate) + QLatin1Char('.') +
           MeetingExportFormats::fileExtension(format);
}

std::expected<QString, MeetingExportError>
exportNotes(const QString &transcript, const QList<ConversationEntry> &messages, const QList<MeetingNote> &notes,
            const std::optional<SummaryResult> &summary, MeetingExportFormat format, const QDateTime &now)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt gives an empty path when it cannot determine the location. Without this check the folder
    // would become "/Quillet" at the file system's root.
    if (documents.isEmpty()) return std::unexpected(MeetingExportError{QStringLiteral("No Documents folder is set")});
    const QString folder = documents + QStringLiteral("/Quillet");
    if (!PrivateFiles::makeFolder(folder, PrivateFiles::Narrow::createdOnly))
        return std::unexpected(MeetingExportError{QStringLiteral("Could not create the folder ") + folder});

    const QString name = fileName(format, now);
    // The extension has its dot here because it is cut off the name as a whole: "meeting-….md"
    // loses three characters, and a number can then go between stem and extension. This holds only
    // while fileName ends in exactly this text.
    const QString extension = QLatin1Char('.') + MeetingExportFormats::fileExtension(format);
    // The document gets the same moment as the file name, so the two agree however long the
    // building takes.
    const QString content = format == MeetingExportFormat::html
                                ? buildHTML(transcript, messages, notes, summary, now)
                                : buildMarkdown(transcript, messages, notes, summary, now);
    // Two exports within one second share a name; the later one takes the next free one.
    const auto written =
        PrivateFiles::writeUnderFreeName(folder, name.chopped(extension.size()), extension, content.toUtf8());
    if (!written)
        return std::unexpected(MeetingExportError{QStringLiteral("Could not write ") + folder + QLatin1Char('/') +
                                                  name + QStringLiteral(": ") + written.error()});
    // The path can carry a number that fileName does not give, so callers should use this value
    // and not put the path together again.
    return *written;
}

} // namespace MeetingNotesExporter
