#pragma once

#include <QSet>
#include <QString>

// Content words of a text, for choosing the document passages that share the most with a question.
namespace RetrievalTerms {

// English stop words and other words too common to tell passages apart.
const QSet<QString> &ignored();
// Lower-cased pieces between characters that are not letters, marks or numbers; at least 3 characters
// long and not ignored.
QSet<QString> contentTerms(const QString &text);
// How many of `terms` the text contains; fewer than 2 count as none.
int relevance(const QString &text, const QSet<QString> &terms);

} // namespace RetrievalTerms
