#include "AddressBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <utility>

namespace morvex {

namespace {

// A character typed into the text, as opposed to a key that edits, moves or
// commands (Backspace, Tab, Escape and Enter produce control characters).
bool isTypedCharacter(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QChar first = text.front();
    return first.isPrint() || first.isSurrogate();
}

// The text field's text, caret and highlight, to put back after the toolkit
// replaced the text on a change of the list's selection.
struct EditState {
    QString text;
    int cursor;
    int start;
    int length;

    static EditState of(const QLineEdit* edit) {
        return {edit->text(), edit->cursorPosition(), edit->selectionStart(),
                edit->selectionLength()};
    }
    void restore(QLineEdit* edit) const {
        if (edit->text() != text) edit->setText(text);
        if (length > 0 && cursor == start)
            edit->setSelection(start + length, -length);
        else if (length > 0)
            edit->setSelection(start, length);
        else
            edit->setCursorPosition(cursor);
    }
};

}  // namespace

AddressBox::AddressBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("URLEdit"));
    setEditable(true);
    // Completion follows the box's own rule below, not the toolkit's.
    setCompleter(nullptr);
    // Enter navigates; it never adds to the list, which only navigations grow.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setMaxVisibleItems(8);
    // The opened list: Up and Down select as they do with the list closed, a
    // click picks, and typing goes on into the text.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
}

void AddressBox::setAddressText(const QString& text) {
    lineEdit()->setText(text);
}

void AddressBox::appendAddress(const QString& address) {
    // The toolkit selects the first entry added to an empty list and shows it;
    // appending must leave the list's selection and the text as they were, or
    // typing the start of the first address visited would not count as a pick.
    const int selected = currentIndex();
    const EditState state = EditState::of(lineEdit());
    addItem(address);
    if (currentIndex() != selected) {
        setCurrentIndex(selected);
        state.restore(lineEdit());
    }
}

void AddressBox::keyPressEvent(QKeyEvent* event) {
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Heard first, with the text as shown (a highlighted completion
            // included); then the key goes on to the box.
            emit enterPressed();
            break;
        case Qt::Key_Backspace:
            if (plain) {
                removeBackward();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            // The toolkit changes the entry on these keys too, but without a
            // pick; here every step is one. Alt+Down stays the toolkit's: it
            // opens the list.
            if (plain) {
                step(event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp ? -1 : 1);
                event->accept();
                return;
            }
            break;
        default:
            if (isTypedCharacter(event) && completeWith(event->text())) {
                event->accept();
                return;
            }
            break;
    }
    QComboBox::keyPressEvent(event);
}

void AddressBox::wheelEvent(QWheelEvent* event) {
    // The toolkit would step through the list under a passing wheel, changing
    // the address without a pick; the wheel belongs to what is around the box.
    event->ignore();
}

bool AddressBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()) {
        if (event->type() == QEvent::Hide) pressedInList_ = false;
        if (event->type() == QEvent::ShortcutOverride) {
            // The toolkit picks the highlighted row as soon as Enter is about
            // to be pressed; claiming the key leaves Enter to the key press.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
            key->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (alt) return false;  // the toolkit closes the list
                step(key->key() == Qt::Key_Up ? -1 : 1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter navigates to the text shown and closes the list; the
                // highlighted row is not picked as well.
                emit enterPressed();
                hidePopup();
                return true;
            case Qt::Key_Backspace:
                keyPressEvent(key);
                return true;
            default:
                if (!isTypedCharacter(key)) return false;
                keyPressEvent(key);
                return true;
        }
    }
    if (watched == view()->viewport()) {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            pressedInList_ = true;
            return false;
        }
        // Only a release that ends a press in the list is a click there; the
        // one that ends the press which opened the list is not.
        if (!std::exchange(pressedInList_, false)) return false;
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled)) return false;
        pickFromList(index.row());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

bool AddressBox::completeWith(const QString& typed) {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    const QString search =
        (edit->hasSelectedText() ? text.left(edit->selectionStart()) : text) + typed;
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(search, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;

    const int before = currentIndex();
    // Letters are compared one by one without case, so the entry's rest starts
    // right after the search text's length.
    const QString rest = itemText(found).mid(search.size());
    setCurrentIndex(found);
    edit->setText(search + rest);
    if (rest.isEmpty())
        edit->setCursorPosition(search.size());
    else
        edit->setSelection(search.size(), rest.size());
    if (view()->isVisible())
        view()->setCurrentIndex(model()->index(found, modelColumn(), rootModelIndex()));
    if (found != before) emit picked();
    return true;
}

void AddressBox::step(int delta) {
    const bool listOpen = view()->isVisible();
    int from = currentIndex();
    // With the list open, the step starts at the row highlighted there.
    if (listOpen && view()->currentIndex().isValid()) from = view()->currentIndex().row();
    const int to = from < 0 ? 0 : from + delta;
    if (to < 0 || to >= count()) return;

    const bool changed = to != currentIndex();
    setCurrentIndex(to);
    // Also when the entry was selected already: the text shows it whole, as
    // after any change of the entry, highlighted so typing replaces it.
    lineEdit()->setText(itemText(to));
    lineEdit()->selectAll();
    if (listOpen) view()->setCurrentIndex(model()->index(to, modelColumn(), rootModelIndex()));
    if (changed) emit picked();
}

void AddressBox::removeBackward() {
    // The highlighted part, or else the character before the caret.
    lineEdit()->backspace();
    if (currentIndex() != -1) selectKeepingText(-1);
}

void AddressBox::pickFromList(int row) {
    hidePopup();
    setCurrentIndex(row);
    // Every click is a pick, also on the entry selected already, whose text
    // may have been edited since.
    lineEdit()->setText(itemText(row));
    lineEdit()->selectAll();
    emit picked();
}

void AddressBox::selectKeepingText(int index) {
    const EditState state = EditState::of(lineEdit());
    setCurrentIndex(index);
    state.restore(lineEdit());
}

}  // namespace morvex
