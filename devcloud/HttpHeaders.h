#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

namespace devcloud {

// Header fields in arrival order; names of received headers are lower-cased.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The first value of `name` (compared case-insensitively), or a null array.
inline QByteArray headerValue(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

inline bool hasHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

} // namespace devcloud
