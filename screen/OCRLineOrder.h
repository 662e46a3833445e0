#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// One line as the recogniser found it: its text and its box in image pixels.
struct RecognizedLine {
    QString text;
    QRect box;
};

namespace OCRLineOrder {

// Lines whose vertical centres lie at most this share of the image height apart are one row (1/50).
inline constexpr int rowToleranceDivisor = 50;

// Reading order: rows from top to bottom, lines of one row from left to right. A row starts at its
// topmost line; each following line joins it while its centre is within the tolerance of that line's
// (a difference of exactly the tolerance still joins).
QStringList readingOrder(QList<RecognizedLine> lines, int imageHeight);

} // namespace OCRLineOrder
