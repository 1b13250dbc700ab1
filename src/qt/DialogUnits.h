#pragma once

#include <QFont>
#include <QRect>

// Converts dialog units to pixels the way the dialog templates mean them:
// a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
class DialogUnits {
public:
    // Base units from the font's measured alphabet width and line height.
    DialogUnits(int alphabetWidth, int fontHeight);
    static DialogUnits ForFont(const QFont& font);

    // The font of the dialog templates' point size.
    static QFont TemplateFont(int pointSize);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int ToPixelsX(int dlu) const;
    int ToPixelsY(int dlu) const;
    QRect ToPixels(int x, int y, int width, int height) const;

    // a * b / c rounded half away from zero, in 64-bit.
    static int MulDiv(int a, int b, int c);

private:
    int m_baseX;
    int m_baseY;
};
