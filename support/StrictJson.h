#pragma once

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>

// JSON syntax to the letter (RFC 8259), for files that must be read exactly as written. The Qt reader
// takes raw control characters inside strings, lone surrogate escapes (stored as "?"), unknown escapes,
// "1." and ".5" without a word; a file read through it would then be written back changed. This checks
// the text first, so that whatever is not JSON is refused whole. A leading UTF-8 byte order mark is
// ignored, as the standard allows.
namespace StrictJson {

struct Fault {
    qsizetype offset = 0; // the byte at which the text stops being JSON
    QString reason;
    QString description() const; // "<reason> at byte <offset>"
};

// Nothing when `text` is one JSON value with optional white space around it.
std::optional<Fault> check(QByteArrayView text);

// The offset just past the one JSON value that starts at `from` (white space before it is skipped), or
// where and why it stops being JSON. Containers deeper than `maximumDepth` are refused.
std::expected<qsizetype, Fault> valueEnd(QByteArrayView text, qsizetype from, int maximumDepth = 512);

// The offset of the first byte at or after `from` that is not JSON white space.
qsizetype skipWhiteSpace(QByteArrayView text, qsizetype from);

} // namespace StrictJson
