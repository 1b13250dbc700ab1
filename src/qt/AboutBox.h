#pragma once

#include <QDialog>

#include "qt/DialogBuilder.h"

// The About box, built from dialog resource 100: the icon, the version text
// and an OK button. OK, Enter, Esc and the close box end it.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

    const DialogBuilder& Layout() const { return m_layout; }

private:
    DialogBuilder m_layout;
};
