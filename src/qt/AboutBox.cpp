/*
 * Builds the About box from a dialog template, then adds a browser with the program's and Qt's
 * versions, the licence and links to the installed documentation. The constructor does it in a
 * fixed order: the template lays out its controls, OK is wired to accept, the HTML is set and
 * wrapped, and only then is the text measured, because the final size of the box depends on it.
 */
#include "qt/AboutBox.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "base/BuildVersion.h"
#include "dialog/DialogTemplate.h"
#include "qt/AppIcon.h"
#include "qt/InstallPaths.h"

namespace {

// Below the icon, across the box (dialog units); the box grows by what the
// lines take and a margin as wide as the one above the icon.
constexpr int DETAILS_X = 11;
constexpr int DETAILS_Y = 42;
constexpr int DETAILS_WIDTH = 217;
constexpr int DETAILS_BOTTOM_MARGIN = 7;

QString Link(const QString& path) {
    // Both values go in through one arg() call, so a percent sequence in the URL is not taken as
    // the placeholder for the visible path.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QUrl::fromLocalFile(path).toString(), path.toHtmlEscaped());
}

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_layout(*this, AboutDialogTemplate()) {
    setWindowIcon(AppIcon());
    for (QWidget* control : m_layout.Controls()) {
        if (control->property(DialogBuilder::CONTROL_ID_PROPERTY).toInt() == IDOK) {
            connect(qobject_cast<QPushButton*>(control), &QPushButton::clicked, this,
                    &QDialog::accept);
        }
    }
    // Selectable, so that a path can be copied; the paths open as links.
    m_details = new QTextBrowser(this);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_details->viewport()->setAutoFillBackground(false);
    m_details->document()->setDocumentMargin(0);
    m_details->setOpenExternalLinks(true);
    m_details->setFocusPolicy(Qt::NoFocus);
    m_details->setHtml(QStringLiteral("brevantolemory %1 on Qt %2<br>Licence: MIT, %3<br>"
                                      "Manual: man brevantolemory, man brevantolemory-cli<br>README: %4")
                           .arg(QLatin1String(BUILD_VERSION), QString::fromLatin1(qVersion()), Link(LicencePath()),
                                Link(ReadmePath())));
    // The height is left at 0 here, since it is known only once the text has been wrapped to this
    // width in pixels.
    const DialogUnits& units = m_layout.Units();
    const QRect place = units.ToPixels(DETAILS_X, DETAILS_Y, DETAILS_WIDTH, 0);
    m_details->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_details->setLineWrapColumnOrWidth(place.width());
    // A fractional document height is rounded up, so the last line is not cut off.
    const int linesHeight = static_cast<int>(std::ceil(m_details->document()->size().height()));
    m_details->setGeometry(place.x(), place.y(), place.width(), linesHeight);
    // The box only ever grows: when the text ends above the template's own bottom edge, the
    // template's height stays.
    setFixedSize(width(), std::max(height(), place.y() + linesHeight + units.ToPixelsY(DETAILS_BOTTOM_MARGIN)));
    m_details->setAccessibleName(QStringLiteral("About the program"));
}

QString AboutBox::Details() const { return m_details->toPlainText(); }

QString AboutBox::ReadmePath() { return QString::fromUtf8(DOC_FOLDER) + QStringLiteral("/brevantolemory-cli/README.md"); }

QString AboutBox::LicencePath() { return QString::fromUtf8(DOC_FOLDER) + QStringLiteral("/brevantolemory/copyright"); }
