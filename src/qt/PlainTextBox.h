#pragma once

class QMessageBox;

// Makes every text of the box plain, its informative text included (which
// QMessageBox::setTextFormat leaves on automatic): texts that carry what a
// device, a file or a path said are shown as they are, never read as markup.
// Call it once the texts are set.
void ShowAsPlainText(QMessageBox& box);

class QString;
class QWidget;

// A warning with the program's caption and an OK button, its text plain.
void WarnInPlainText(QWidget* parent, const QString& text);
