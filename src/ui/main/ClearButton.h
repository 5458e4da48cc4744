#pragma once

class QAction;
class QLineEdit;

namespace morvex {

// A button at the end of a field that empties it, shown while the field holds
// text, as QLineEdit's own clear button: a click clears the text and reports
// it as an edit (textEdited with no text). Qt's own has the style look its
// picture up in the desktop's icon theme, a walk through the theme's folders
// and its index that the window's first paint waited for; this one draws the
// program's picture. Returns the button's action, "ClearButton".
QAction* AddClearButton(QLineEdit* field);

}  // namespace morvex
