#pragma once

class QWidget;

namespace morvex {

// Escape ends the program wherever it is pressed, except in a control that
// claims the key for itself (the find bar's field, which closes the bar; the
// search field while it holds text, which it clears). The application's
// Escape hook asks the focused control.
void ClaimEscape(QWidget* control, bool claims = true);
bool ClaimsEscape(const QWidget* control);

}  // namespace morvex
