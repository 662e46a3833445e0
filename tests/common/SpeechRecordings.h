/*
 * Looks up recorded speech and its reference text by id, and scores a recognised text against that
 * reference. references() gives the texts keyed by the same id that path() turns into a WAV file
 * name. wordErrorRate() passes both texts through words() first, so case and punctuation do not
 * count as errors.
 */
#pragma once

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// Read human speech (16 kHz mono) with its reference transcription, from Debian's pocketsphinx-testdata.
namespace SpeechRecordings {

inline QString folder()
{
    return QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");
}

inline QString path(const QString &id)
{
    return folder() + QLatin1Char('/') + id + QStringLiteral(".wav");
}

// The `transcription` file's lines: "<s> words </s> (id)".
inline QHash<QString, QString> references()
{
    QHash<QString, QString> texts;
    QFile file(folder() + QStringLiteral("/transcription"));
    // An unreadable file gives an empty hash, the same as one without matching lines.
    if (!file.open(QIODevice::ReadOnly)) return texts;
    static const QRegularExpression line(QStringLiteral(R"(^<s>\s*(.*?)\s*</s>\s*\((\S+)\)\s*$)"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (match.hasMatch()) texts.insert(match.captured(2), match.captured(1));
    }
    return texts;
}

inline QStringList words(const QString &text)
{
    // Apostrophes stay inside words, while digits and accented letters split them: "Don't stop, 2
    // go" gives don't, stop, go.
    return text.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
}

// (substitutions + deletions + insertions) / words of the reference, by edit distance over words.
inline double wordErrorRate(const QString &reference, const QString &hypothesis)
{
    const QStringList ref = words(reference);
    const QStringList hyp = words(hypothesis);
    // An empty reference would divide by zero below.
    if (ref.isEmpty()) return hyp.isEmpty() ? 0.0 : 1.0;
    // Two rows of the edit-distance table are enough, as each row depends only on the one before.
    std::vector<qsizetype> previous(size_t(hyp.size() + 1)), current(size_t(hyp.size() + 1));
    for (qsizetype j = 0; j <= hyp.size(); ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= ref.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= hyp.size(); ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    // After the last swap the finished row is in `previous`. "the cat sat" heard as "the cat sat
    // down" gives 1 / 3; many insertions can push the rate above 1.
    return double(previous[size_t(hyp.size())]) / double(ref.size());
}

} // namespace SpeechRecordings
