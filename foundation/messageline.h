#pragma once
// The one-line message or error band at the bottom of the main window. Any
// thread may post to it. A message expires 25 once-a-second steps after it
// was posted (only while a flight runs, because only then the main loop
// steps) or is replaced by the next one; an error stays until it is cleared
// explicitly and blocks messages meanwhile.
//
// The texts and their age are members of MainWindow (foundation/status.h),
// guarded by mainWindow.messageMutex. While that mutex is held only the log's
// logMutex is ever taken.
#include <string>

namespace twk {

// Posts a message (UTF-8); with log true a non-empty text also goes to
// Log.txt as a plain line. Ignored while an error is shown.
void gf_showMessage(const std::string& text, bool log);
// Posts an error, replacing any message; logs "Error {}".
void gf_showError(const std::string& text);
// Empties the message line; ignored while an error is shown.
void gf_clearMessage();
// Empties the error and the message (a restart, a typed simulator path, the
// second step of a static parking renewal).
void gf_clearError();
// Resets both texts and the age counters (at a restart of the run).
void gf_resetMessageLine();

// One once-a-second step of the main loop: counts the step and clears the
// message when it has been shown for 25 steps. The clearing is made under
// the same lock that tests the age, so a message posted between the test
// and the clearing is kept.
void gf_messageTick();

// Snapshot of the line for tests and the painter.
struct MessageLineState {
    std::string messageText;
    std::string errorText;
    int seconds = 0;
    int postedAt = 0;
};
MessageLineState gf_messageLineState();

} // namespace twk
