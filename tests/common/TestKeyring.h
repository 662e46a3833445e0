#pragma once

#include <QByteArray>

// The test session's keyring (gnome-keyring on the session bus), driven the way no app would: locked and
// unlocked without the prompt, so that tests can put it in either state and leave it as they found it.
namespace TestKeyring {

// The password scripts/lib/session.sh unlocks it with.
inline const QByteArray password = "quillet-test-keyring";

bool lockDefaultCollection();
// gnome-keyring's own unlock-with-password call; the public interface would ask through a prompt.
bool unlockDefaultCollection(const QByteArray &password = TestKeyring::password);

// The keyring's own unlock prompt (gcr's prompter window), as a user meets it on the test display. Empty when
// it can be shown, else why not (no prompter, no xdotool, no display); the session bus is told the display.
QString promptsOnTheDisplay();
bool promptShown();
// Types the password into the prompt, which holds the keyboard while it is up, and presses Return.
void answerPrompt();

} // namespace TestKeyring
