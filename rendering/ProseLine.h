#pragma once

#include "rendering/StyledText.h"

// The kind of vertical gap the prose view puts above a rendered line.
enum class ProseGapBefore {
    none,      // the first line of a prose segment
    paragraph, // a paragraph that is not the first line
    preList,   // a bullet item after a paragraph
    listItem,  // a bullet item after a bullet item
};

// One rendered line of prose: a paragraph (its lines joined by unstyled line feeds) or a bullet item
// without its marker.
struct ProseLine {
    bool isBullet = false;
    int listDepth = 0; // 0 to 2 for a bullet item, 0 for a paragraph
    ProseGapBefore gapBefore = ProseGapBefore::none;
    StyledText attributed;

    friend bool operator==(const ProseLine &, const ProseLine &) = default;
};

using ProseLines = QList<ProseLine>;
