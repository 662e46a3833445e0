#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken invariant: said on stderr, then an abort, which the fuzzer keeps as a crash with its input.
[[noreturn]] inline void fuzzFail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void fuzzCheck(bool holds, const char *what)
{
    if (!holds) fuzzFail(what);
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Whether text survives UTF-8, which holds no unpaired surrogate.
inline bool fuzzIsWellFormed(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}
