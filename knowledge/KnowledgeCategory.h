#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a document is. The raw value is what the library file stores and the cloud receives.
enum class KnowledgeCategory { resume, interviewQA, jobDescription, notes, other };

namespace KnowledgeCategories {

// In picker order.
QList<KnowledgeCategory> all();
QString rawValue(KnowledgeCategory category);
QString label(KnowledgeCategory category);
// Exactly the five raw values, letter case included; anything else gives nothing.
std::optional<KnowledgeCategory> fromRawValue(const QString &raw);

} // namespace KnowledgeCategories
