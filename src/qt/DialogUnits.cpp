#include "qt/DialogUnits.h"

#include <QFontMetrics>
#include <cstdint>

namespace {

// The 52 letters whose width defines the average character width.
constexpr const char* ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int ALPHABET_HALVES = 26;

// The templates ask for a 9-point CJK system font that Linux does not have.
// DejaVu Sans is on every Debian desktop; its condensed face (fonts-dejavu-
// extra) fits the captions into the template's sizes the way the original
// font's narrow Latin letters did. Without that face the plain one is used.
constexpr const char* DIALOG_FONT_FAMILY = "DejaVu Sans";

}  // namespace

DialogUnits::DialogUnits(int alphabetWidth, int fontHeight)
    : m_baseX((alphabetWidth / ALPHABET_HALVES + 1) / 2), m_baseY(fontHeight) {}

DialogUnits DialogUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    return DialogUnits(metrics.horizontalAdvance(QString::fromLatin1(ALPHABET)), metrics.height());
}

QFont DialogUnits::TemplateFont(int pointSize) {
    QFont font(QString::fromLatin1(DIALOG_FONT_FAMILY), pointSize);
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

int DialogUnits::ToPixelsX(int dlu) const { return MulDiv(dlu, m_baseX, 4); }

int DialogUnits::ToPixelsY(int dlu) const { return MulDiv(dlu, m_baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}

int DialogUnits::MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    return static_cast<int>(negative ? -rounded : rounded);
}
