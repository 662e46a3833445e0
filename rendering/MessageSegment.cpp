/*
 * Compares segments by the fields their kind uses; two code segments are equal whatever their
 * `text` holds.
 */
#include "rendering/MessageSegment.h"

#include "support/Text.h"

bool operator==(const MessageSegment &a, const MessageSegment &b)
{
    if (a.kind != b.kind) return false;
    if (a.kind == MessageSegment::Kind::prose) return Text::canonicallyEqual(a.text, b.text);
    return Text::canonicallyEqual(a.language, b.language) && Text::canonicallyEqual(a.body, b.body);
}
