#pragma once

#include <QString>

#include <optional>

// A contextual quick action (chip) offered for the current mode and conversation.
struct DynamicAction {
    QString id;
    QString label;
    QString icon;   // symbol image name
    QString prompt; // sent as the user's request when the chip is used
    QString cloudAction;
    std::optional<QString> detectedQuestion;

    bool operator==(const DynamicAction &) const = default;
};
