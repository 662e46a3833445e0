#pragma once

#include "transcription/STTVocabulary.h"
#include "transcription/STTVocabularyCatalog.h"
#include "transcription/STTVocabularySources.h"

#include <QSet>
#include <QStringList>

// Ranks the terms of a meeting's material by weighted occurrence and merges them with the custom words
// and the catalog terms into the vocabulary sent with the speech-to-text stream.
namespace STTVocabularyBuilder {

const QSet<QString> &stopwords();

// Backticked runs, then camel-case words, acronyms, hook names and known technology names, in that order;
// a term caught twice is listed twice.
QStringList extractTerms(const QString &text);
// "Quillet", then the terms of the first 12 000 characters of each document, first spelling of each kept.
QStringList meetingTerms(const QStringList &documentTexts);
// Distinct extracted terms, ignoring case.
int uniqueTermCount(const QString &text);

STTVocabulary build(const STTVocabularySources &sources,
                    const STTVocabularyCatalog &catalog = STTVocabularyCatalog::shared());

} // namespace STTVocabularyBuilder
