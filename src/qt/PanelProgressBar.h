#pragma once

#include <QProgressBar>
#include <QString>

// A firmware panel's progress bar. Across it stands the name of the file
// chosen for the panel (cut short to fit, the whole path in its tool tip),
// so the panel says what it will send; the bar fills under the name.
class PanelProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit PanelProgressBar(QWidget* parent = nullptr);

    // The file chosen for the panel; empty: none.
    void ShowFile(const QString& path);
    const QString& File() const { return m_path; }

    QString text() const override;

private:
    QString m_path;
};
