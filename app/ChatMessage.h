#pragma once

#include "rendering/CodingPayload.h"
#include "settings/SettingValues.h"

#include <QString>
#include <QUuid>

#include <optional>

// One entry of the overlay's chat: a question of the user or an answer of the assistant. A plain value:
// an entry changes by being replaced in the list.
struct ChatMessage {
    enum class Role { user, assistant };

    QUuid id;
    Role role = Role::user;
    QString text; // an answer's streamed text, which may open with a context-note element
    std::optional<SettingValues::AIProvider> provider;
    std::optional<QString> modelLabel;
    std::optional<CodingPayload> codingPayload;
    bool repairAvailable = false;
    bool repairDismissed = false;
    bool incomplete = false;
    std::optional<QString> savedContextNote;
    // The entry of the meeting record this one is kept as, when not its own id: a revised answer stays
    // the record's entry of the answer it replaced.
    std::optional<QUuid> recordID;
    // The revision of this answer that failed last (its wire value), offered again under it. Only the chat
    // knows it: the record keeps the answer as it was.
    std::optional<QString> failedRevision;

    // The text without a leading context-note element.
    QString responseText() const;
    std::optional<QString> contextNote() const;
    // An answer's entry that reports a failure in its place or under the answer it is about.
    bool isError() const;
};
