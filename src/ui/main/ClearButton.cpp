/*
 * Adds a trailing action to a line edit that follows the field's text for its visibility and
 * empties it when triggered.
 */
#include "ClearButton.h"

#include <QAction>
#include <QLineEdit>

#include "DesignFont.h"

namespace morvex {

QAction* AddClearButton(QLineEdit* field) {
    QAction* clear = field->addAction(PictureIcon(QStringLiteral("clear-field"), 16), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("ClearButton"));
    clear->setVisible(!field->text().isEmpty());
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    QObject::connect(clear, &QAction::triggered, field, [field] {
        if (field->text().isEmpty()) return;
        field->clear();
        // clear() emits textChanged but not textEdited, so code that listens for typing would miss
        // it.
        emit field->textEdited(QString());
    });
    return clear;
}

}  // namespace morvex
