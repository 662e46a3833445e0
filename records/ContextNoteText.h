#pragma once

#include <QString>

#include <optional>

// The context note with which the answer service may open an answer: "<context_note>…</context_note>"
// at the very start, the answer proper after it.
namespace ContextNoteText {

struct Split {
    std::optional<QString> note;
    QString response;
    bool operator==(const Split &) const = default;
};

// While the element is still arriving there is no note and nothing to show yet (an empty response).
Split split(const QString &text);

} // namespace ContextNoteText
