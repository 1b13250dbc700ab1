#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialog/VersionCheck.h"
#include "protocol/CommandSlot.h"

class DialogView;

// One preset command of the cycle: its check box caption, its text (with
// the CR) and the check box that selects it.
struct PresetCommand {
    const char* caption;
    const char* text;
    int checkBox;
};

// The values of the dialog's controls, and the settings its front ends give
// the operations. What the controls hold is kept here too, as the window
// tells it; Load takes it into the values (the control exchange's saving
// direction) and Show pushes the values to the view's controls. Window
// thread only: a worker gets a request made of them, never the form.
class DialogForm {
public:
    static constexpr int COMMAND_MAX_CHARS = 32;

    DialogForm();
    DialogForm(const DialogForm&) = delete;
    DialogForm& operator=(const DialogForm&) = delete;

    // The thirteen preset commands, in slot order.
    static const std::array<PresetCommand, PRESET_COUNT>& Presets();

    // Shows the values in the view's controls, which then hold them.
    void Show(DialogView& view);
    // Loads what the controls hold into the values; false, with every value
    // as it was, when the command text is longer than COMMAND_MAX_CHARS.
    bool Load();
    // What the user left in an edit box or a check box.
    void ControlText(int id, std::string text);
    void ControlCheck(int id, bool checked);
    // Ticks the presets of these captions and no other.
    void SelectPresets(const std::vector<std::string>& captions);
    // The check value of each preset's check box, in slot order.
    std::array<int, PRESET_COUNT> PresetValues() const;

    // Values of the check boxes and the edit box.
    int m_chkQ1 = 1;
    int m_chkBl = 0;
    int m_chkBrr = 0;
    int m_chkBtun = 0;
    int m_chkLf = 0;
    int m_chkV = 0;
    int m_chkV2 = 0;
    int m_chkV3 = 0;
    int m_addCr = 1;
    std::string m_command;
    int m_chkSi = 0;
    int m_protectSection = 0;
    int m_chkUas = 0;
    int m_chkCf = 0;
    int m_chkCf2 = 0;
    int m_chkFwv = 0;
    // The service view's tick box "Check Version".
    int m_verifyVersion = 0;

    // Settings of the front ends: the version check of the next UPS update
    // (its expected version and the wait for the restart), and the cycle's
    // pace (one round per interval; zero: one after the other).
    VersionCheck m_versionCheck;
    std::chrono::milliseconds m_cycleInterval{0};

private:
    std::array<int*, PRESET_COUNT> PresetChecks();
    bool Checked(int id) const;

    // What the controls hold.
    std::string m_commandEdit;
    std::map<int, bool> m_checks;
};
