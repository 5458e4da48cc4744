#pragma once

class QWidget;

namespace morvex {

class TMorvexMainForm;

// Gives the window's controls the names a screen reader announces. Buttons
// are named by the first line of their hint, so buttons added later need no
// entry here; the others by role: "目次", "アドレス", the status panels
// "サイト" and "状態", and so on. Names already given are kept, so this may
// run again once the browser engine's view exists.
void NameForAccessibility(TMorvexMainForm& form);

// The find bar's field, its clear button and its count.
void NameFindBar(QWidget* bar);

// The search field, its clear button, the hit list and its footer.
void NameSearch(TMorvexMainForm& form);

// The first line of a button's hint, without the accelerator's "&".
void NameButtonsByHint(QWidget& root);

}  // namespace morvex
