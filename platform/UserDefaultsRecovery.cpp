#include "platform/UserDefaultsRecovery.h"

#include "support/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace UserDefaultsRecovery {

namespace {

// How the writer indents the keys of the values object, for when none of them could be read.
constexpr qsizetype writerIndent = 8;

// The JSON value that spans [from, to), as the Qt reader takes it.
QJsonValue jsonBetween(QByteArrayView text, qsizetype from, qsizetype to)
{
    const QByteArray wrapped = '[' + text.sliced(from, to - from).toByteArray() + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

struct Key {
    QString name;
    qsizetype end = 0;
};

std::optional<Key> keyAt(QByteArrayView text, qsizetype at)
{
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    const auto end = StrictJson::valueEnd(text, at);
    if (!end) return std::nullopt;
    return Key{jsonBetween(text, at, *end).toString(), *end};
}

struct Pair {
    enum class Outcome { read, valueLost, notAPair } outcome = Outcome::notAPair;
    QString key;
    QJsonValue value;
    qsizetype end = 0;
};

// The key and stored value that start at `at`.
Pair pairAt(QByteArrayView text, qsizetype at)
{
    const auto key = keyAt(text, at);
    if (!key) return {};
    const qsizetype colon = StrictJson::skipWhiteSpace(text, key->end);
    if (colon < text.size() && text[colon] != ':') return {};
    const Pair lost{Pair::Outcome::valueLost, key->name, {}, key->end};
    if (colon >= text.size()) return lost;
    const qsizetype start = StrictJson::skipWhiteSpace(text, colon + 1);
    const auto end = StrictJson::valueEnd(text, start);
    if (!end) return lost;
    const QJsonValue value = jsonBetween(text, start, *end);
    if (!value.isObject()) return lost; // every stored value is an object of its type and value
    return {Pair::Outcome::read, key->name, value, *end};
}

// The spaces between the line's start and `at`; -1 when anything else stands before it on its line.
qsizetype indentation(QByteArrayView text, qsizetype at)
{
    qsizetype start = at;
    while (start > 0 && text[start - 1] == ' ')
        --start;
    return start > 0 && text[start - 1] == '\n' ? at - start : -1;
}

// Where the members of the top-level object's "values" begin; -1 when the text breaks before that.
qsizetype valuesStart(QByteArrayView text)
{
    qsizetype at = StrictJson::skipWhiteSpace(text, 0);
    if (at >= text.size() || text[at] != '{') return -1;
    at = StrictJson::skipWhiteSpace(text, at + 1);
    for (;;) {
        const auto key = keyAt(text, at);
        if (!key) return -1;
        qsizetype next = StrictJson::skipWhiteSpace(text, key->end);
        if (next >= text.size() || text[next] != ':') return -1;
        next = StrictJson::skipWhiteSpace(text, next + 1);
        if (key->name == QLatin1String("values") && next < text.size() && text[next] == '{') return next + 1;
        const auto end = StrictJson::valueEnd(text, next);
        if (!end) return -1;
        next = StrictJson::skipWhiteSpace(text, *end);
        if (next >= text.size() || text[next] != ',') return -1;
        at = StrictJson::skipWhiteSpace(text, next + 1);
    }
}

// True when the values object closes right after `end`.
bool closesAfter(QByteArrayView text, qsizetype end)
{
    const qsizetype next = StrictJson::skipWhiteSpace(text, end);
    return next < text.size() && text[next] == '}';
}

} // namespace

Result recover(QByteArrayView text)
{
    Result result;
    QString lastKey;
    const auto take = [&](const Pair &pair) {
        if (result.values.contains(pair.key)) return;
        result.values.insert(pair.key, pair.value);
        result.lostKeys.removeAll(pair.key);
        lastKey = pair.key;
    };
    const auto lose = [&](const QString &key) {
        if (!result.values.contains(key) && !result.lostKeys.contains(key)) result.lostKeys.append(key);
    };

    // The longest run of whole values from the start.
    qsizetype damageAt = 0;
    qsizetype indent = writerIndent;
    const qsizetype start = valuesStart(text);
    if (start >= 0) {
        qsizetype at = StrictJson::skipWhiteSpace(text, start);
        if (at < text.size() && text[at] == '}') return result;
        indent = indentation(text, at);
        for (;;) {
            const Pair pair = pairAt(text, at);
            if (pair.outcome != Pair::Outcome::read) {
                if (pair.outcome == Pair::Outcome::valueLost) lose(pair.key);
                damageAt = at;
                break;
            }
            take(pair);
            if (closesAfter(text, pair.end)) return result;
            const qsizetype next = StrictJson::skipWhiteSpace(text, pair.end);
            if (next >= text.size() || text[next] != ',') {
                damageAt = next;
                break;
            }
            at = StrictJson::skipWhiteSpace(text, next + 1);
        }
    }
    result.damaged = true;

    // Past the damage, every line that begins like a key of the values object is tried on its own.
    bool closed = false;
    for (qsizetype newline = text.indexOf('\n', damageAt); newline >= 0 && indent >= 0;
         newline = text.indexOf('\n', newline + 1)) {
        const qsizetype at = newline + 1 + indent;
        if (at >= text.size() || text[at] != '"' || indentation(text, at) != indent) continue;
        const Pair pair = pairAt(text, at);
        if (pair.outcome == Pair::Outcome::valueLost) lose(pair.key);
        if (pair.outcome != Pair::Outcome::read) continue;
        take(pair);
        if (closesAfter(text, pair.end)) {
            closed = true;
            break;
        }
        newline = pair.end - 1;
    }
    result.cutShort = !closed;
    if (result.cutShort) result.lastKeyBeforeCut = lastKey;
    return result;
}

} // namespace UserDefaultsRecovery
