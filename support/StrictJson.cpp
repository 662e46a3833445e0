/*
 * Walks the bytes by recursive descent and builds nothing: each scanning method takes an offset
 * and returns the offset just past what it recognised, or a Fault that its callers hand up
 * unchanged. check() skips a byte order mark, has valueEnd() walk one value and accepts nothing
 * but white space after it. value() and container() call each other with the depth counted up,
 * while strings, words and numbers are leaves. The scanner's own fields stay as constructed; the
 * position lives in the offsets passed along.
 */
#include "support/StrictJson.h"

namespace StrictJson {

namespace {

using Result = std::expected<qsizetype, Fault>;

std::unexpected<Fault> fault(qsizetype offset, const char *reason)
{
    return std::unexpected(Fault{offset, QString::fromLatin1(reason)});
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The letters follow on from nine, so 'b' gives 98 - 97 + 10 = 11. The -1 for any other byte is
// what codeUnit() tests for.
int hexValue(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Scanner {
public:
    Scanner(QByteArrayView text, int maximumDepth)
        : m_text(text)
        , m_maximumDepth(maximumDepth)
    {
    }

    Result value(qsizetype at, int depth)
    {
        at = skipWhiteSpace(m_text, at);
        if (at >= m_text.size()) return fault(at, "the text ends where a value belongs");
        // The first byte alone settles the kind of value. A byte that can start none of them lands
        // in number(), which reports it as not a JSON value.
        switch (m_text[at]) {
        case '{':
            return container(at, depth, '}', true);
        case '[':
            return container(at, depth, ']', false);
        case '"':
            return string(at);
        case 't':
            return word(at, "true");
        case 'f':
            return word(at, "false");
        case 'n':
            return word(at, "null");
        default:
            return number(at);
        }
    }

    Result string(qsizetype at)
    {
        // container() calls this for a name without looking at the byte first, so the check also
        // refuses `{"a":1,}`: after the comma a quote is due and '}' is found.
        if (at >= m_text.size() || m_text[at] != '"') return fault(at, "a string belongs here");
        ++at;
        while (at < m_text.size()) {
            // Unsigned, because where char is signed the bytes from 0x80 up would be negative and
            // pass for control characters below.
            const auto c = static_cast<unsigned char>(m_text[at]);
            if (c == '"') return at + 1;
            if (c < 0x20) return fault(at, "a control character stands unescaped in a string");
            if (c == '\\') {
                const auto escaped = escape(at);
                if (!escaped) return escaped;
                at = *escaped;
            } else if (c < 0x80) {
                ++at;
            } else {
                const auto next = utf8(at);
                if (!next) return next;
                at = *next;
            }
        }
        return fault(at, "the text ends inside a string");
    }

private:
    Result container(qsizetype at, int depth, char close, bool object)
    {
        // The outermost value has depth 0, so a limit of 512 admits 512 nested containers and
        // refuses the next one. This also bounds the recursion and with it the stack used.
        if (depth >= m_maximumDepth) return fault(at, "the values are nested too deeply");
        at = skipWhiteSpace(m_text, at + 1);
        // An empty container is accepted only here, before the loop. After a comma another member
        // must follow, so `[1,]` fails when value() meets the ']'.
        if (at < m_text.size() && m_text[at] == close) return at + 1;
        for (;;) {
            if (object) {
                at = skipWhiteSpace(m_text, at);
                const auto key = string(at);
                if (!key) return key;
                at = skipWhiteSpace(m_text, *key);
                if (at >= m_text.size() || m_text[at] != ':') return fault(at, "a colon belongs after a name");
                ++at;
            }
            const auto member = value(at, depth + 1);
            if (!member) return member;
            at = skipWhiteSpace(m_text, *member);
            if (at >= m_text.size()) return fault(at, "the text ends inside an object or array");
            if (m_text[at] == close) return at + 1;
            if (m_text[at] != ',') return fault(at, "a comma or the closing bracket belongs here");
            ++at;
        }
    }

    Result word(qsizetype at, QByteArrayView expected)
    {
        // `at` must lie within the text, which value() has checked. Only the word itself is
        // matched: in "truex" the scan stops at the 'x' and the caller refuses it there.
        if (m_text.sliced(at).startsWith(expected)) return at + expected.size();
        return fault(at, "not a JSON value");
    }

    Result number(qsizetype at)
    {
        const qsizetype start = at;
        if (at < m_text.size() && m_text[at] == '-') ++at;
        if (at >= m_text.size() || !isDigit(m_text[at])) return fault(start, "not a JSON value");
        if (m_text[at] == '0') {
            ++at;
            // "0", "-0" and "0.5" pass; "01" is refused at its second digit.
            if (at < m_text.size() && isDigit(m_text[at])) return fault(at, "a number has a leading zero");
        } else {
            while (at < m_text.size() && isDigit(m_text[at]))
                ++at;
        }
        if (at < m_text.size() && m_text[at] == '.') {
            ++at;
            if (at >= m_text.size() || !isDigit(m_text[at])) return fault(at, "a digit belongs after the point");
            while (at < m_text.size() && isDigit(m_text[at]))
                ++at;
        }
        if (at < m_text.size() && (m_text[at] == 'e' || m_text[at] == 'E')) {
            ++at;
            if (at < m_text.size() && (m_text[at] == '+' || m_text[at] == '-')) ++at;
            if (at >= m_text.size() || !isDigit(m_text[at])) return fault(at, "a digit belongs in the exponent");
            while (at < m_text.size() && isDigit(m_text[at]))
                ++at;
        }
        // For "-12.5e+3" the sign, the digits, the point with its digit and the exponent are
        // passed in turn, giving offset 8 when the number starts at 0.
        return at;
    }

    // The four hexadecimal digits after "\u" at `at`; -1 when they are not there.
    int codeUnit(qsizetype at) const
    {
        if (at + 4 > m_text.size()) return -1;
        int unit = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            const int digit = hexValue(m_text[i]);
            if (digit < 0) return -1;
            // "00e9" runs through 0, 0, 14 and 14 * 16 + 9 = 233, which is U+00E9.
            unit = unit * 16 + digit;
        }
        return unit;
    }

    Result escape(qsizetype at)
    {
        if (at + 1 >= m_text.size()) return fault(at, "the text ends inside a string");
        switch (m_text[at + 1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return at + 2;
        case 'u':
            break;
        default:
            return fault(at, "an unknown escape stands in a string");
        }
        const int unit = codeUnit(at + 2);
        if (unit < 0) return fault(at, "four hexadecimal digits belong after \\u");
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fault(at, "a low surrogate stands alone in a string");
        if (unit < 0xD800 || unit > 0xDBFF) return at + 6;
        // A high surrogate names a character only together with the low one right after it.
        const qsizetype low = at + 6;
        // Testing low + 1 against the size covers both reads that follow it.
        if (low + 1 >= m_text.size() || m_text[low] != '\\' || m_text[low + 1] != 'u')
            return fault(at, "a high surrogate stands alone in a string");
        const int second = codeUnit(low + 2);
        // A -1 from codeUnit() is below 0xDC00 too, so missing or bad digits are refused here as
        // well.
        if (second < 0xDC00 || second > 0xDFFF) return fault(at, "a high surrogate stands alone in a string");
        return low + 6;
    }

    // One well-formed UTF-8 sequence (no overlong forms, no surrogates, nothing past U+10FFFF).
    Result utf8(qsizetype at)
    {
        const auto lead = static_cast<unsigned char>(m_text[at]);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        // 0xC0 and 0xC1 could only open overlong forms, 0x80 to 0xBF are continuation bytes, and
        // 0xF5 upwards would pass U+10FFFF; they all end in the last branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would spell a code point under U+0800, which
            // fits two bytes; after 0xED one above 0x9F would spell a surrogate.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // The same for four bytes: 0xF0 needs at least 0x90 to reach U+10000, and 0xF4 at most
            // 0x8F to stay within U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return fault(at, "a string holds bytes that are not UTF-8");
        }
        if (at + length > m_text.size()) return fault(at, "a string holds bytes that are not UTF-8");
        for (int i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(m_text[at + i]);
            if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
                return fault(at, "a string holds bytes that are not UTF-8");
        }
        return at + length;
    }

    QByteArrayView m_text;
    int m_maximumDepth;
};

} // namespace

QString Fault::description() const
{
    return reason + QStringLiteral(" at byte ") + QString::number(offset);
}

qsizetype skipWhiteSpace(QByteArrayView text, qsizetype from)
{
    // These four are the only white space JSON knows; a no-break space, for one, is left for the
    // caller to refuse.
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t' || text[from] == '\n' || text[from] == '\r'))
        ++from;
    return from;
}

std::expected<qsizetype, Fault> valueEnd(QByteArrayView text, qsizetype from, int maximumDepth)
{
    return Scanner(text, maximumDepth).value(from, 0);
}

std::optional<Fault> check(QByteArrayView text)
{
    // Scanning starts after the mark, but offsets in a Fault still count from the start of `text`,
    // mark included.
    const qsizetype start = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto end = valueEnd(text, start);
    if (!end) return end.error();
    // For "{} x" the value ends at 2 and the fault is reported at 3, the first byte that does not
    // belong.
    const qsizetype rest = skipWhiteSpace(text, *end);
    if (rest < text.size()) return Fault{rest, QStringLiteral("more text follows the value")};
    return std::nullopt;
}

} // namespace StrictJson
