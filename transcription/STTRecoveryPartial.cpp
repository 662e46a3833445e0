#include "transcription/STTRecoveryPartial.h"

#include "support/Text.h"

void STTRecoveryPartial::freeze(const QString &partial)
{
    const QString trimmed = partial.trimmed();
    if (!frozen && !trimmed.isEmpty()) frozen = trimmed;
}

std::optional<QString> STTRecoveryPartial::takeForCommit()
{
    return std::exchange(frozen, std::nullopt);
}

std::optional<QString> STTRecoveryPartial::resolve(const QString &final)
{
    std::optional<QString> held = takeForCommit();
    if (!held || subsumes(final, *held)) return std::nullopt;
    return held;
}

QString STTRecoveryPartial::normalized(const QString &text)
{
    const QString lower = Text::lowercased(text);
    QString spaced;
    spaced.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char32_t cp = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
                                ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
                                : char32_t(lower.at(i).unicode());
        const int units = cp > 0xFFFF ? 2 : 1;
        if (QChar::isLetterOrNumber(cp))
            spaced.append(lower.mid(i, units));
        else
            spaced.append(u' ');
        i += units - 1;
    }
    return spaced.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

bool STTRecoveryPartial::subsumes(const QString &final, const QString &partial)
{
    const QString f = normalized(final);
    const QString p = normalized(partial);
    if (p.isEmpty() || f.contains(p)) return true;
    return longestSuffixPrefixOverlap(p, f) >= 10;
}

int STTRecoveryPartial::longestSuffixPrefixOverlap(const QString &of, const QString &onto)
{
    for (qsizetype k = std::min(of.size(), onto.size()); k >= 1; --k)
        if (onto.startsWith(QStringView(of).right(k))) return int(k);
    return 0;
}
