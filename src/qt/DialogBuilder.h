#pragma once

#include <QWidget>
#include <vector>

#include "dialog/DialogTemplate.h"
#include "qt/DialogUnits.h"

// Builds a dialog window's controls from its template: the template's font,
// the client size fixed in dialog units, every control at its place with its
// id, caption and initial state, and the tab order of the template.
class DialogBuilder {
public:
    DialogBuilder(QWidget& dialog, const DialogTemplate& layout);

    const DialogUnits& Units() const { return m_units; }
    // One control more, after the template's in tab order.
    QWidget* Add(const ControlTemplate& control, QWidget& dialog);
    // The controls in template order.
    const std::vector<QWidget*>& Controls() const { return m_controls; }

    // The property that holds a control's id.
    static constexpr const char* CONTROL_ID_PROPERTY = "controlId";
    // The size of the icon shown by a static icon control.
    static constexpr int ICON_PIXELS = 32;

private:
    QWidget* Create(const ControlTemplate& control, QWidget& dialog) const;

    DialogUnits m_units;
    std::vector<QWidget*> m_controls;
};
