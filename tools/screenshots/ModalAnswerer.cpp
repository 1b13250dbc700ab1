/*
 * Watches the whole application for dialogs being shown and queues an answer for each file dialog
 * or message box, so code blocked in their exec() goes on without a user.
 */
#include "ModalAnswerer.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

ModalAnswerer::ModalAnswerer(QString file) : m_file(std::move(file)) { qApp->installEventFilter(this); }

ModalAnswerer::~ModalAnswerer() { qApp->removeEventFilter(this); }

// Answered once the dialog's own loop runs, so that its exec() returns the answer.
bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) {
        return false;
    }
    if (auto* files = qobject_cast<QFileDialog*>(watched)) {
        // The dialog is the timer's context object: destroyed first, it takes the queued answer
        // with it.
        QTimer::singleShot(0, files, [this, files] {
            files->selectFile(m_file);
            static_cast<QDialog*>(files)->accept();
        });
    } else if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        m_boxes.append(box->text());
        QAbstractButton* answer = box->defaultButton();
        if (answer == nullptr) {
            answer = box->button(QMessageBox::Ok);
        }
        QTimer::singleShot(0, box, [answer] { answer->click(); });
    }
    // The Show event goes on to the dialog.
    return false;
}
