#pragma once

#include "knowledge/KnowledgeCategory.h"

#include <QList>
#include <QString>

#include <optional>

// The interview preparation pack: a fixed list of question-and-answer guides. An entry names either its
// Markdown file among the app's resources ("interview-knowledge") or the web address of a raw Markdown file
// to download. Every guide of the catalog ships among the resources today, so the pack imports offline.
// Each entry becomes one library document whose filePath is the entry's key, which is how a later import
// knows it is already there.
namespace InterviewKnowledgeCatalog {

enum class Topic { javascript, react, css, typescript, dsa, designPatterns, systemDesign, fintech };

// Every topic, in declaration order.
QList<Topic> allTopics();
// The topic's case name ("designPatterns").
QString topicId(Topic topic);

struct Source {
    QString id;   // lower-case words and numbers joined by hyphens
    QString name; // becomes the document's name
    QList<Topic> topics;
    KnowledgeCategory category = KnowledgeCategory::interviewQA;
    QString detail;                        // one line on the content
    std::optional<QString> bundleFilename; // "<id-like words>.md" among the resources
    std::optional<QString> rawURL;         // a raw Markdown file on the web, for an entry without a file

    // "catalog:" and the id: the document's filePath once imported.
    QString idKey() const { return QStringLiteral("catalog:") + id; }
    bool operator==(const Source &) const = default;
};

// The eight core guides.
const QList<Source> &bundledSources();
// Six further guides on narrower topics: the ones the pack would download. None has a web address of its
// own, so they ship among the resources as well.
const QList<Source> &remoteSources();
// The core guides, then the further ones.
const QList<Source> &sources();

// The resource path of a guide (":/interview-knowledge/<name>.md", else ":/<name>.md"), or nothing when
// neither exists. Every ".md" is taken out of the file name first.
std::optional<QString> bundledResourcePath(const QString &filename);

} // namespace InterviewKnowledgeCatalog
