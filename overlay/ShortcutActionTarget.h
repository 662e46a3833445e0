#pragma once

// What the shortcut dispatcher needs of the central state: the operations its actions carry out.
class ShortcutActionTarget {
public:
    virtual ~ShortcutActionTarget() = default;

    virtual void bringOverlayToFront() = 0;
    virtual void toggleStealthFromScreenShare() = 0;
    // Answers the detected question.
    virtual void submitDisplayedQuestion() = 0;
    virtual void toggleListenMode() = 0;
    virtual void toggleUsesScreen() = 0;
    // Region selection, then Capture & Solve.
    virtual void startCaptureSolve() = 0;
    // Exports the meeting notes as a Word-compatible document.
    virtual void exportMeetingNotes() = 0;
    virtual void clearChat() = 0;
    virtual void openSettings() = 0;
    // While the settings workspace fills the panel the answer shortcut does nothing.
    virtual bool isWorkspaceShown() const = 0;
};
