#pragma once

#include <QComboBox>

namespace morvex {

// The address box "URLEdit": an editable combo box whose list grows by one
// address per completed navigation, which completes typed text from that list
// and reports every pick of an entry.
class AddressBox : public QComboBox {
    Q_OBJECT
public:
    explicit AddressBox(QWidget* parent);

    // Text set by the program: never counts as a pick.
    void setAddressText(const QString& text);
    // Appends to the list (duplicates kept; the list is never shortened).
    void appendAddress(const QString& address);

signals:
    // An entry counted as picked (URLEditClick): the box's text is the entry.
    void picked();
    // Enter was typed (URLEditKeyPress with a carriage return); the key still
    // reaches the box afterwards.
    void enterPressed();

private:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool completeWith(const QString& typed);
    void step(int delta);
    void removeBackward();
    void pickFromList(int row);
    // Changes the list's selection and nothing else: text, caret and highlight stay.
    void selectKeepingText(int index);

    // A press in the opened list, so that its release is a click there.
    bool pressedInList_ = false;
};

}  // namespace morvex
