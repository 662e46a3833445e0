/*
 * Maps each category to its stored text and its display label, and turns stored text back into a
 * category. Reading back searches the list from all() through rawValue(), so the two directions
 * cannot drift apart.
 */
#include "knowledge/KnowledgeCategory.h"

namespace KnowledgeCategories {

QList<KnowledgeCategory> all()
{
    // A category left out here could still be written but no longer read back, because
    // fromRawValue() tries only these.
    return {KnowledgeCategory::resume, KnowledgeCategory::interviewQA, KnowledgeCategory::jobDescription,
            KnowledgeCategory::notes, KnowledgeCategory::other};
}

QString rawValue(KnowledgeCategory category)
{
    switch (category) {
    case KnowledgeCategory::resume:
        return QStringLiteral("resume");
    case KnowledgeCategory::interviewQA:
        return QStringLiteral("interviewQA");
    case KnowledgeCategory::jobDescription:
        return QStringLiteral("jobDescription");
    case KnowledgeCategory::notes:
        return QStringLiteral("notes");
    case KnowledgeCategory::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators, which is then treated as "other".
    return QStringLiteral("other");
}

QString label(KnowledgeCategory category)
{
    switch (category) {
    case KnowledgeCategory::resume:
        return QStringLiteral("Resume");
    case KnowledgeCategory::interviewQA:
        return QStringLiteral("Interview Q&A");
    case KnowledgeCategory::jobDescription:
        return QStringLiteral("Job description");
    case KnowledgeCategory::notes:
        return QStringLiteral("Notes");
    case KnowledgeCategory::other:
        return QStringLiteral("Other");
    }
    return QStringLiteral("Other");
}

std::optional<KnowledgeCategory> fromRawValue(const QString &raw)
{
    for (KnowledgeCategory category : all())
        if (rawValue(category) == raw) return category;
    return std::nullopt;
}

} // namespace KnowledgeCategories
