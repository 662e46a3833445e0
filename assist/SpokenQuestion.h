#pragma once

#include <QString>

// One question clause found in a transcript line.
struct SpokenQuestion {
    QString text; // cleaned, first letter upper-cased, ending in "?" or "."
    double score = 0;
    QString reason; // the scoring reasons joined by "," in the order they were added

    bool operator==(const SpokenQuestion &) const = default;
};
