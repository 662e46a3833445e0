#pragma once

#include <Qt>

// What the question field does with a key press: Return and keypad Enter submit, also with Shift, and are
// swallowed with Ctrl, Alt or Meta held (Ctrl+Return is the app's answer shortcut, never a submit).
namespace OverlayQuestionFieldKeys {

enum class Outcome { passOn, swallow, submit };

Outcome outcome(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace OverlayQuestionFieldKeys
