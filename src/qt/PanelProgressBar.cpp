#include "qt/PanelProgressBar.h"

#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int PROGRESS_RANGE = 100;
// Room left of and right of the name inside the bar's frame.
constexpr int NAME_MARGIN = 8;

}  // namespace

PanelProgressBar::PanelProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, PROGRESS_RANGE);
    setValue(0);
    setTextVisible(false);
    setAlignment(Qt::AlignCenter);
}

void PanelProgressBar::ShowFile(const QString& path) {
    m_path = path;
    setTextVisible(!path.isEmpty());
    setToolTip(path);
    setAccessibleDescription(path.isEmpty() ? QString() : QStringLiteral("File chosen: ") + path);
    update();
}

// The file's name as it fits; the bar's own text (a percentage) is not shown.
QString PanelProgressBar::text() const {
    if (m_path.isEmpty()) {
        return {};
    }
    return fontMetrics().elidedText(QFileInfo(m_path).fileName(), Qt::ElideMiddle, std::max(0, width() - 2 * NAME_MARGIN));
}
