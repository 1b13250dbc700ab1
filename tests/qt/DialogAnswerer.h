#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "QtWait.h"

// While it lives, answers every file dialog with a path (the next one set)
// and every message box with its OK button (a question with its default), keeping the boxes'
// texts in the order they came.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::string path = {}) : m_path(std::move(path)) {}

    void AnswerFilesWith(std::string path) { m_path = std::move(path); }
    const std::vector<std::string>& Boxes() const { return m_boxes; }
    // What each box said under its text (its informative text), in the same order.
    const std::vector<std::string>& Reasons() const { return m_reasons; }

private:
    void Answer(QWidget* shown) {
        if (auto* dialog = qobject_cast<QFileDialog*>(shown)) {
            WhenIdle([path = m_path, dialog] {
                dialog->selectFile(QString::fromStdString(path));
                static_cast<QDialog*>(dialog)->accept();
            });
        } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            m_boxes.push_back(box->text().toStdString());
            m_reasons.push_back(box->informativeText().toStdString());
            // A question gets its default answer.
            QAbstractButton* answer = box->button(QMessageBox::Ok);
            if (answer == nullptr) {
                answer = box->defaultButton();
            }
            WhenIdle([answer] { answer->click(); });
        }
    }

    std::string m_path;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_reasons;
    ShowWatcher m_watcher{[this](QWidget* shown) { Answer(shown); }};
};
