/*
 * Builds the dialog from its template, then finds the control whose id is IDOK and lets its click
 * accept the dialog.
 */
#include "qt/AboutBox.h"

#include <QPushButton>

#include "dialog/DialogTemplate.h"
#include "qt/AppIcon.h"

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_layout(*this, AboutDialogTemplate()) {
    setWindowIcon(AppIcon());
    for (QWidget* control : m_layout.Controls()) {
        // toInt() gives 0 for a control without the property, so such a control is not taken for
        // the OK button.
        if (control->property(DialogBuilder::CONTROL_ID_PROPERTY).toInt() == IDOK) {
            connect(qobject_cast<QPushButton*>(control), &QPushButton::clicked, this,
                    &QDialog::accept);
        }
    }
}
