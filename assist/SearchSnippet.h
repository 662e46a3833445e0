#pragma once

#include <QString>
#include <QUuid>

// One live search result as it goes into the prompt.
struct SearchSnippet {
    QUuid id = QUuid::createUuid();
    QString title;
    QString url; // may be empty
    QString snippet;
    QString source; // "web" or "github"

    bool operator==(const SearchSnippet &) const = default;
};
