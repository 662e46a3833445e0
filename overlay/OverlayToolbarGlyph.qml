import QtQuick

// A toolbar button's icon: the symbol `symbol` (string) at 13 px in a 13 by 13 frame, in `color`;
// hidden from accessibility (the button's title speaks for it).
OverlaySymbol {
    size: 13
}
