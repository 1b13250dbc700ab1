#pragma once

#include <vector>

// The dialog resources of the tool as data, free of any toolkit: every
// control with its id, kind, caption, position and size in dialog units and
// the state the resource gives it. A window front end builds itself from
// these tables.

// Id of a control that nothing refers to (labels, the About box's icon).
inline constexpr int IDC_STATIC = -1;
// The About box's OK button.
inline constexpr int IDOK = 1;

enum class ControlKind {
    PushButton,
    CheckBox,
    GroupBox,
    StaticText,
    StaticIcon,
    EditBox,     // single line, automatic horizontal scrolling
    ComboBox,    // drop-down list, not editable, unsorted
    ListBox,     // the log panel
    ProgressBar,  // with border
    SpinBox       // a whole number with its arrows
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* caption;  // "" when the control shows no text
    int x;
    int y;
    int width;
    int height;  // for a combo box: the height with its list dropped down
    bool visible;
    bool enabled;
    bool defaultButton;
};

struct DialogTemplate {
    int resourceId;
    const char* caption;
    int width;  // client area, dialog units
    int height;
    int fontPointSize;
    std::vector<ControlTemplate> controls;  // in tab order
};

// Dialog resource 102, the main dialog.
const DialogTemplate& MainDialogTemplate();
// Controls that only the window's service view adds to the main dialog.
const std::vector<ControlTemplate>& ServiceViewControls();
// Dialog resource 100, the About box.
const DialogTemplate& AboutDialogTemplate();
