#pragma once

#include <QDialog>
#include <QString>

#include "qt/DialogBuilder.h"

class QTextBrowser;

// The About box, built from dialog resource 100: the icon, the version text
// and an OK button. OK, Enter, Esc and the close box end it. Under the
// version it says the program's own version, which Qt it runs on, under
// which licence it comes and where its documentation is.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

    const DialogBuilder& Layout() const { return m_layout; }
    // The lines under the version, as plain text.
    QString Details() const;

    // Where the installed documentation is.
    static QString ReadmePath();
    static QString LicencePath();

private:
    DialogBuilder m_layout;
    QTextBrowser* m_details = nullptr;
};
