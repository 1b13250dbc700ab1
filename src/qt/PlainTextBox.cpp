/*
 * Switches a message box and the labels found inside it to plain text, and runs a ready-made
 * warning box with that treatment.
 */
#include "qt/PlainTextBox.h"

#include <QLabel>
#include <QMessageBox>

#include "dialog/AppText.h"

void ShowAsPlainText(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
}

void WarnInPlainText(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QLatin1String(APP_CAPTION), text, QMessageBox::Ok, parent);
    ShowAsPlainText(box);
    box.exec();
}
