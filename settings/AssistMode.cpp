/*
 * Builds the catalogue of answer modes, narrows it to the ones offered for selection, and converts
 * modes to and from JSON. The presets are made afresh from literals on each call, and
 * selectablePresets() adjusts copies of them, so no state is shared between calls. Encoding and
 * decoding mirror each other field by field: a field added to the struct has to be added to
 * preset(), toJson() and fromJson() together, or it is lost or misplaced on the way. Decoding is
 * strict about types and rejects a mode instead of filling in defaults.
 */
#include "settings/AssistMode.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Turns one row of literals into a mode marked as built in. The texts are decoded as UTF-8 because
// some contain dashes outside ASCII. A null section becomes an absent one, which differs from an
// empty string: toJson() leaves the first out and would write the second.
AssistMode preset(const char *id, const char *name, const char *icon, const char *section, const char *description,
                  const char *promptAddendum, bool web, bool git)
{
    // The values are matched to the struct's members by position. Several neighbours share a type,
    // such as id, name and icon or the two search flags, so reordering those members would still
    // compile and silently swap their contents.
    return AssistMode{QString::fromUtf8(id),
                      QString::fromUtf8(name),
                      QString::fromUtf8(icon),
                      section ? std::optional<QString>(QString::fromUtf8(section)) : std::nullopt,
                      QString::fromUtf8(description),
                      QString::fromUtf8(promptAddendum),
                      web,
                      git,
                      true};
}

} // namespace

// The order here is the order in which selectablePresets() returns the modes. Each id has to match
// a preset id exactly, including case.
const QStringList AssistMode::selectableModeIds = {QStringLiteral("interview"), QStringLiteral("coding"),
                                                   QStringLiteral("team_meet")};

// The two flags at the end of each row are web search and then git search. "coding" is the one
// preset with both; "system_design", "case", "sales" and "lecture" have web search alone. Ids are
// what selectablePresets() looks up, so renaming one here without changing selectableModeIds drops
// that mode from the offer.
QList<AssistMode> AssistMode::builtInPresets()
{
    // Section titles used by several rows are named once, so that modes of one section carry
    // identical text.
    const char *work = "Work";
    const char *jobs = "Looking for work";
    return {
        preset("general", "General", "sparkles", nullptr,
               "Get clear answers to everyday questions using the documents attached to this meeting.", "", false,
               false),
        preset("interview", "Interview", "person.crop.circle", jobs,
               "Prepare spoken answers grounded in the resume and job description attached to this meeting.",
               "Interview mode: answer as the candidate in first person. Be confident and concise. Use resume facts "
               "when available.",
               false, false),
        preset("behavioral", "Behavioral Interview", "heart.text.square", jobs,
               "STAR-style behavioral answers — situation, action, result — from your experience.",
               "Behavioral interview: use STAR when helpful. One concrete story from the user's background. Speakable "
               "in 60–90 words.",
               false, false),
        preset("coding", "Coding Interview", "chevron.left.forwardslash.chevron.right", jobs,
               "Technical explanations, implementation, debugging and system design; code when appropriate.",
               "Coding interview: show complete working code FIRST in one ```language fence, then briefly explain the "
               "approach, trade-offs, and complexity. No preamble.",
               true, true),
        preset("system_design", "System Design", "point.3.connected.trianglepath.dotted", jobs,
               "Architecture and trade-offs. Web search for patterns and real-world references.",
               "System design: outline components, scale, trade-offs, and bottlenecks. Structured but conversational — "
               "not a textbook chapter.",
               true, false),
        preset("case", "Case Interview", "briefcase", jobs,
               "Consulting-style case frameworks. Clarify, structure, analyze, recommend.",
               "Case interview: clarify assumptions, structure the problem, show math/logic briefly, end with a clear "
               "recommendation.",
               true, false),
        preset(
            "recruiter", "Recruiter Screen", "phone", jobs,
            "Short recruiter call — elevator pitch, motivation, logistics.",
            "Recruiter screen: warm, brief, enthusiastic. Why this role/company, availability, salary only if asked. "
            "Under 70 words.",
            false, false),
        preset("sales", "Sales", "chart.line.uptrend.xyaxis", work,
               "Discovery, objection handling, and closing language for sales calls.",
               "Sales call: listen-first tone, value-led responses, handle objections calmly. Give exact words to say.",
               true, false),
        preset("recruiting", "Recruiting", "person.2", work,
               "You're the interviewer — screening questions and follow-ups.",
               "Recruiting mode: suggest sharp screening questions and follow-ups based on what the candidate said.",
               false, false),
        preset("team_meet", "Discussion", "person.3", work,
               "Standups, planning, and team discussions — concise and collaborative.",
               "Team meeting: collaborative tone, status updates, blockers, next steps. Match how coworkers actually "
               "talk.",
               false, false),
        preset("lecture", "Lecture", "graduationcap", "Learning",
               "Class or webinar — explain concepts simply from what's being discussed.",
               "Lecture mode: explain the concept just discussed in plain language. 2–4 sentences, like notes for "
               "yourself.",
               true, false),
        preset("marketing", "Marketing Interview", "megaphone", jobs,
               "Marketing and growth interviews — frameworks, metrics, campaigns, brand strategy.",
               "Marketing interview: give framework-driven answers (AIDA, SWOT, funnel) with concrete metrics. Sound "
               "like a practitioner, not a textbook.",
               false, false),
        preset("design", "Design Interview", "paintpalette", jobs,
               "UX/product design interviews — design thinking, user research, trade-offs.",
               "Design interview: apply design thinking. Give clear reasoning about user needs, constraints, and "
               "trade-offs. Reference specific patterns when relevant.",
               false, false),
        preset(
            "product", "Product Interview", "square.stack.3d.up", jobs,
            "Product management interviews — prioritization, OKRs, metrics, roadmaps.",
            "Product interview: give structured answers with clear metrics, prioritization rationale, and a decisive "
            "recommendation. Use frameworks like RICE or MoSCoW when appropriate.",
            false, false),
        preset("cultural", "Culture-Fit Interview", "heart.circle", jobs,
               "Values and culture-fit rounds — leadership, teamwork, and conflict stories.",
               "Culture-fit interview: give a concrete STAR story in first person, warm and confident, under 90 words. "
               "Do not announce the STAR framework.",
               false, false),
    };
}

// Looks up each selectable id in the catalogue and returns edited copies in the order of the id
// list. Equality compares all members, so an offered mode does not equal its catalogue entry:
// "interview" has the section "Looking for work" there and none here. Compare ids to tell whether
// two modes are the same.
QList<AssistMode> AssistMode::selectablePresets()
{
    const QList<AssistMode> catalogue = builtInPresets();
    QList<AssistMode> offered;
    for (const QString &id : selectableModeIds) {
        const auto found =
            std::find_if(catalogue.begin(), catalogue.end(), [&id](const AssistMode &mode) { return mode.id == id; });
        // An id without a preset is skipped, so the result can be shorter than the id list but
        // holds no half-filled mode.
        if (found == catalogue.end()) continue;
        AssistMode mode = *found;
        // With the sections removed the offered modes form one flat list. The new name for
        // "coding" applies to this copy; builtInPresets() still says "Coding Interview".
        mode.section.reset();
        if (mode.id == QLatin1String("coding")) mode.name = QStringLiteral("Coding");
        offered.append(mode);
    }
    return offered;
}

// Maps any stored or missing id to one that can be selected. "team_meet" comes back unchanged,
// while no id, an empty one, or a catalogue id that is not offered, such as "sales", gives
// "interview".
QString AssistMode::selectableModeId(const std::optional<QString> &id)
{
    return id && selectableModeIds.contains(*id) ? *id : QStringLiteral("interview");
}

// Key names have to stay as they are for fromJson() to read lists that were written earlier.
QJsonObject AssistMode::toJson() const
{
    QJsonObject object{{"id", id},
                       {"name", name},
                       {"icon", icon},
                       {"description", description},
                       {"promptAddendum", promptAddendum},
                       {"webSearchEnabled", webSearchEnabled},
                       {"gitSearchEnabled", gitSearchEnabled},
                       {"isBuiltIn", isBuiltIn}};
    // An absent section is left out instead of being written as null; fromJson() reads both forms
    // as absent.
    if (section) object.insert("section", *section);
    return object;
}

// Checks the type of each field before converting, because toString() and toBool() turn a missing
// or mistyped value into an empty string or false without complaint. A flag stored as the number 1
// is therefore refused, not read as true. Unknown extra keys are ignored, and empty strings are
// accepted.
std::optional<AssistMode> AssistMode::fromJson(const QJsonObject &object)
{
    for (const char *key : {"id", "name", "icon", "description", "promptAddendum"})
        if (!object.value(QLatin1String(key)).isString()) return std::nullopt;
    for (const char *key : {"webSearchEnabled", "gitSearchEnabled", "isBuiltIn"})
        if (!object.value(QLatin1String(key)).isBool()) return std::nullopt;
    // The section is optional, so missing and null both pass, but a value of another type, such as
    // a number, rejects the mode.
    const QJsonValue section = object.value("section");
    if (!section.isUndefined() && !section.isNull() && !section.isString()) return std::nullopt;
    return AssistMode{object.value("id").toString(),
                      object.value("name").toString(),
                      object.value("icon").toString(),
                      section.isString() ? std::optional<QString>(section.toString()) : std::nullopt,
                      object.value("description").toString(),
                      object.value("promptAddendum").toString(),
                      object.value("webSearchEnabled").toBool(),
                      object.value("gitSearchEnabled").toBool(),
                      object.value("isBuiltIn").toBool()};
}

// Returns nothing for malformed JSON, a top level that is not an array, or a single bad element:
// two good modes followed by a broken one give no list at all. An empty array is valid and gives
// an empty list, so callers can tell "no modes" from "unreadable".
std::optional<QList<AssistMode>> AssistMode::listFromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<AssistMode> modes;
    for (const QJsonValue &value : document.array()) {
        // For an element that is not an object, toObject() gives an empty object, which fromJson()
        // rejects for its missing fields.
        auto mode = fromJson(value.toObject());
        if (!value.isObject() || !mode) return std::nullopt;
        modes.append(*mode);
    }
    return modes;
}

// Writes compact JSON in list order, which listFromJson() reads back in the same order.
QByteArray AssistMode::listToJson(const QList<AssistMode> &modes)
{
    QJsonArray array;
    for (const AssistMode &mode : modes)
        array.append(mode.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
