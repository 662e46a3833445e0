#pragma once

#include <QList>
#include <QString>

// One correction of recognised text: every match of the ICU regular expression `pattern` is replaced by
// `replacement`, read as an ICU replacement template ("$0", "$1", backslash escapes).
struct HomophoneFix {
    QString pattern;
    QString replacement;

    bool operator==(const HomophoneFix &) const = default;
};

// Longest pattern (in characters) first, so a longer phrase is corrected before a shorter one inside it;
// stable, so patterns of equal length keep their order.
void sortLongestPatternFirst(QList<HomophoneFix> &fixes);
