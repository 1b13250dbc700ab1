/*
 * Turns a dialog template into live Qt widgets on a given dialog. The constructor first sets the
 * template's font and measures the dialog units from it, since the window size and control
 * positions are derived from those units. It then makes each control through Create, which picks
 * the widget by kind, places it and applies its id and initial state. Add sends later controls
 * down the same path. The dialog is the Qt parent of the widgets and deletes them; the builder
 * keeps plain pointers in creation order.
 */
#include "qt/DialogBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "qt/AppIcon.h"
#include "qt/CLogListBox.h"
#include "qt/DropDownListStyle.h"
#include "qt/Latin1Text.h"
#include "qt/PanelProgressBar.h"

namespace {

QPushButton* CreateButton(const ControlTemplate& control, QWidget& dialog) {
    auto* button = new QPushButton(ToQString(control.caption), &dialog);
    // Enter must never click a button just because it has the focus.
    button->setAutoDefault(control.defaultButton);
    button->setDefault(control.defaultButton);
    return button;
}

QLabel* CreateStaticText(const ControlTemplate& control, QWidget& dialog) {
    auto* label = new QLabel(ToQString(control.caption), &dialog);
    // Plain text keeps Qt from reading a caption that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QLabel* CreateStaticIcon(QWidget& dialog) {
    auto* label = new QLabel(&dialog);
    label->setPixmap(AppIcon().pixmap(DialogBuilder::ICON_PIXELS, DialogBuilder::ICON_PIXELS));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}


QComboBox* CreateComboBox(QWidget& dialog) {
    auto* combo = new QComboBox(&dialog);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    auto* style = new DropDownListStyle;
    // setStyle() does not take ownership, so the combo box is made the style's parent and deletes
    // it with itself.
    style->setParent(combo);
    combo->setStyle(style);
    return combo;
}

// A drop-down list's template height covers the closed box and its list;
// the closed box takes the height the style gives it, and the list shows as
// many items as fit in the rest (at least one).
void PlaceComboBox(QComboBox& combo, const QRect& dropped) {
    // With a dropped height of 100, a closed height of 24 and a font height of 16, the list shows
    // (100 - 24) / 16 = 4 rows.
    const int closedHeight = combo.sizeHint().height();
    combo.setGeometry(dropped.x(), dropped.y(), dropped.width(), closedHeight);
    const int itemHeight = std::max(1, combo.fontMetrics().height());
    combo.setMaxVisibleItems(std::max(1, (dropped.height() - closedHeight) / itemHeight));
}

// Runs in the constructor's initializer list, so the font is set before m_units is measured, and
// before any control inherits it.
DialogUnits ApplyTemplateFont(QWidget& dialog, int pointSize) {
    dialog.setFont(DialogUnits::TemplateFont(pointSize));
    return DialogUnits::ForFont(dialog.font());
}

}  // namespace

DialogBuilder::DialogBuilder(QWidget& dialog, const DialogTemplate& layout)
    : m_units(ApplyTemplateFont(dialog, layout.fontPointSize)) {
    dialog.setWindowTitle(ToQString(layout.caption));
    dialog.setFixedSize(m_units.ToPixelsX(layout.width), m_units.ToPixelsY(layout.height));
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : layout.controls) {
        QWidget* widget = Create(control, dialog);
        m_controls.push_back(widget);
        // Widgets that Tab cannot reach, such as labels, are left out of the chain; the next
        // reachable one is linked to the last reachable one.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previousTabStop != nullptr) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        }
    }
    // Group boxes are frames behind the controls they surround.
    for (QWidget* widget : m_controls) {
        if (qobject_cast<QGroupBox*>(widget) != nullptr) {
            widget->lower();
        }
    }
}

// Needs no setTabOrder(): Qt puts a new child at the end of the window's focus chain.
QWidget* DialogBuilder::Add(const ControlTemplate& control, QWidget& dialog) {
    QWidget* widget = Create(control, dialog);
    m_controls.push_back(widget);
    return widget;
}

QWidget* DialogBuilder::Create(const ControlTemplate& control, QWidget& dialog) const {
    QWidget* widget = nullptr;
    // Each of the four values is rounded by itself: with a horizontal base of 7, x = 10 gives 70 /
    // 4 = 17.5, so 18 pixels.
    const QRect place = m_units.ToPixels(control.x, control.y, control.width, control.height);
    switch (control.kind) {
    case ControlKind::PushButton: widget = CreateButton(control, dialog); break;
    case ControlKind::CheckBox: widget = new QCheckBox(ToQString(control.caption), &dialog); break;
    case ControlKind::GroupBox: widget = new QGroupBox(ToQString(control.caption), &dialog); break;
    case ControlKind::StaticText: widget = CreateStaticText(control, dialog); break;
    case ControlKind::StaticIcon: widget = CreateStaticIcon(dialog); break;
    case ControlKind::EditBox: widget = new QLineEdit(&dialog); break;
    case ControlKind::ComboBox: widget = CreateComboBox(dialog); break;
    case ControlKind::ListBox: widget = new CLogListBox(&dialog); break;
    case ControlKind::ProgressBar: widget = new PanelProgressBar(&dialog); break;
    case ControlKind::SpinBox: widget = new QSpinBox(&dialog); break;
    }
    if (control.kind == ControlKind::ComboBox) {
        PlaceComboBox(*qobject_cast<QComboBox*>(widget), place);
    } else if (control.kind == ControlKind::StaticIcon) {
        // Only the icon's position comes from the template; its size is the fixed one the pixmap
        // was requested in.
        widget->setGeometry(place.x(), place.y(), ICON_PIXELS, ICON_PIXELS);
    } else {
        widget->setGeometry(place);
    }
    // IDC_STATIC marks controls that need no id of their own, so it would not serve as a
    // distinguishing object name.
    if (control.id != IDC_STATIC) {
        widget->setObjectName(QString::number(control.id));
    }
    widget->setProperty(CONTROL_ID_PROPERTY, control.id);
    // An explicit show matters for Add(): Qt keeps a child hidden when it is created on a dialog
    // that is already visible.
    widget->setHidden(!control.visible);
    widget->setEnabled(control.enabled);
    return widget;
}
