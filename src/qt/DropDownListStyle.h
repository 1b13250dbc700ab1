#pragma once

#include <QProxyStyle>

// The application's style, except that a drop-down list opens below its box
// with the number of rows the box allows, instead of over the current item
// (which some styles do regardless of the row count).
class DropDownListStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
