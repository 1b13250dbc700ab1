#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

// A text that never runs past its place: wrapped at spaces into at most a
// given number of lines, the last one cut short with "…" when the text needs
// more, and then the whole text in its tool tip. Assistive technology reads
// the whole text, as it does a label's.
class FittedLabel : public QLabel {
    Q_OBJECT

public:
    explicit FittedLabel(int lines, QWidget* parent = nullptr);

    // Use this, not setText(): the lines are fitted to the text.
    void ShowText(const QString& text);
    // The lines drawn now.
    const QStringList& ShownLines() const { return m_shown; }
    // Whether the text is cut short.
    bool Elided() const { return m_elided; }
    int Lines() const { return m_lines; }

    // As many lines as it may take, as wide as the text on one line.
    QSize sizeHint() const override;
    // As many lines as it may take, and next to no width.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Fit();
    int LinesHeight() const;

    int m_lines;
    QStringList m_shown;
    bool m_elided = false;
};
