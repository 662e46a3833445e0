/*
 * Sorts a press by key first and modifiers second, so other keys pass on whatever modifiers are
 * held.
 */
#include "overlay/OverlayQuestionFieldKeys.h"

namespace OverlayQuestionFieldKeys {

Outcome outcome(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (qtKey != Qt::Key_Return && qtKey != Qt::Key_Enter) return Outcome::passOn;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return Outcome::swallow;
    return Outcome::submit;
}

} // namespace OverlayQuestionFieldKeys
