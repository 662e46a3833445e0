#pragma once

#include <QString>
#include <QUuid>

// A detected question offered for selection. Two values are the same question when text and score match,
// whatever their ids.
struct DetectedQuestion {
    QUuid id;
    QString text;
    double score = 0;
    QString reason;

    bool operator==(const DetectedQuestion &other) const { return text == other.text && score == other.score; }
};
