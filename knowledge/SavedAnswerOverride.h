#pragma once

#include "support/ReferenceDate.h"

#include <QString>
#include <QUuid>

// The user's own answer to a question, preferred over a generated one.
struct SavedAnswerOverride {
    QUuid id;
    QString triggerQuestion;
    QString customAnswer;
    ReferenceDate createdAt;

    bool operator==(const SavedAnswerOverride &) const = default;
};
