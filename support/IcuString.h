#pragma once

#include <QString>

#include <unicode/unistr.h>

// QString and ICU share UTF-16, so conversions are copies at most.
namespace IcuString {

// A read-only ICU view of `text`; valid while `text` lives and is not modified.
inline icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

inline QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace IcuString
