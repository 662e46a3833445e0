/*
 * Builds the quick guide's fixed text as nested value types and hands it to QML as variant lists.
 * sectionList() picks the shortcut wording from the current session, sections() fills in the text
 * and marks the last step of each section, and stepList() wraps a section's steps when QML reads
 * them. Nothing is cached here, so each call builds its list anew.
 */
#include "settingsui/QuickGuide.h"

#include "platform/WaylandSession.h"

// Each step is copied into a QVariant, through which QML reads the gadget's properties by name.
QVariantList QuickGuideSection::stepList() const
{
    QVariantList list;
    for (const QuickGuideStep &step : steps)
        list.append(QVariant::fromValue(step));
    return list;
}

// The session kind is a parameter rather than looked up here, so either wording can be built in
// any session. The default gives the plain Ctrl+Return text.
QList<QuickGuideSection> QuickGuide::sections(bool keysInX11WindowsOnly)
{
    // Where Ctrl+Return is seen in X11 windows only (Wayland), the guide shows the key the desktop can bind.
    const QString answerKey =
        keysInX11WindowsOnly
            ? QStringLiteral("press Ctrl+Return in an X11 window (for every app, bind a key to “quillet --action "
                             "assist” in the desktop’s keyboard-shortcut settings)")
            : QStringLiteral("press Ctrl+Return");
    // The values of a step follow the member order of QuickGuideStep: title, symbol, feature,
    // benefit, then showsCaptureIllustration. The first four are all strings, so reordering those
    // members would move text into the wrong place without a compile error. An empty feature means
    // no tag, and only Capture & Solve sets the fifth value.
    QList<QuickGuideSection> sections{
        {QStringLiteral("Three ways to get answers"),
         {{QStringLiteral("Ask a question"), QStringLiteral("bubble.left"), QStringLiteral("During the meeting"),
           QStringLiteral("Type a question in the input bar and press Enter \u2014 Quillet answers it using the "
                          "meeting context.")},
          {QStringLiteral("Listen"), QStringLiteral("ear"), QStringLiteral("Start listening"),
           QStringLiteral("Quillet listens to the conversation and displays a detected question. Click Get answer or "
                          "%1 to answer that displayed question. Listening never answers automatically, and unsent "
                          "text stays in the input bar.")
               .arg(answerKey)},
          {QStringLiteral("Capture & Solve"), QStringLiteral("viewfinder"), QString(),
           QStringLiteral("To answer a question that\u2019s on your screen, click Capture & Solve, drag a box around "
                          "it, and release \u2014 Quillet reads just that area and answers it. Escape cancels."),
           true}}},
        {QStringLiteral("Personalise your assistance"),
         {{QStringLiteral("Attach documents"), QStringLiteral("doc.text"), QStringLiteral("Before the meeting"),
           QStringLiteral("Add a resume, job description or reference document so Quillet\u2019s answers use your "
                          "context.")},
          {QStringLiteral("Modes"), QStringLiteral("square.3.layers.3d"),
           QStringLiteral("Interview \u00B7 Coding \u00B7 Discussion"),
           QStringLiteral("Pick how Quillet replies: spoken interview answers, technical solutions and explanations, "
                          "or concise discussion help.")}}},
        {QStringLiteral("Using Quillet"),
         {{QStringLiteral("Stealth"), QStringLiteral("incognito"), QStringLiteral("Privacy"),
           QStringLiteral(
               "Keeps Quillet out of the taskbar and the tray. Screen recordings and screen shares can still "
               "show the overlay on this desktop.")},
          {QStringLiteral("Mini"), QStringLiteral("arrow.down.right.and.arrow.up.left"), QString(),
           QStringLiteral("Collapse Quillet into its floating icon. Click the icon to restore the assistant.")},
          {QStringLiteral("Hide"), QStringLiteral("eye.slash"), QStringLiteral("Hide app"),
           QStringLiteral("Hide Quillet from your desktop. Bring it back with quillet --action show (bind it to a key "
                          "in your desktop\u2019s shortcut settings), or start Quillet again.")},
          {QStringLiteral("History"), QStringLiteral("clock.arrow.circlepath"), QStringLiteral("After the meeting"),
           QStringLiteral("Reopen saved transcripts and answers, or resume a previous meeting. The full meeting "
                          "transcript lives here.")}}}};
    // last() needs a non-empty list, so every section above must hold at least one step. In the
    // third section, with four steps, only History is marked.
    for (QuickGuideSection &section : sections)
        section.steps.last().isLast = true;
    return sections;
}

QVariantList QuickGuide::sectionList() const
{
    QVariantList list;
    // The property is CONSTANT, so QML is not told to read it again if the session answer were to
    // differ later.
    for (const QuickGuideSection &section : sections(WaylandSession::current()))
        list.append(QVariant::fromValue(section));
    return list;
}
