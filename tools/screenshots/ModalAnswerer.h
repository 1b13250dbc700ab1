#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// While it lives, answers what the window asks as a technician who agrees
// would: a file dialog with the file it was given, a message box with its
// default button (OK where it has no other). It keeps the boxes' texts.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QString file);
    ~ModalAnswerer() override;
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    const QStringList& Boxes() const { return m_boxes; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_file;
    QStringList m_boxes;
};
