#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/CommandSlot.h"

class DialogView;

// One preset command of the cycle: its check box caption, its text (with
// the CR) and the check box that selects it.
struct PresetCommand {
    const char* caption;
    const char* text;
    int checkBox;
};

// The values and enabled states of the dialog's controls. The values are
// exchanged with the view's controls by Show and Load (the control exchange);
// the operations of the command line set them directly.
class DialogForm {
public:
    static constexpr int COMMAND_MAX_CHARS = 32;

    DialogForm();
    DialogForm(const DialogForm&) = delete;
    DialogForm& operator=(const DialogForm&) = delete;

    // The thirteen preset commands, in slot order.
    static const std::array<PresetCommand, PRESET_COUNT>& Presets();

    // Shows the values in the controls.
    void Show(DialogView& view) const;
    // Loads the controls into the values; false, with every value as it
    // was, when the command text is longer than COMMAND_MAX_CHARS.
    bool Load(DialogView& view);
    // Ticks the presets of these captions and no other.
    void SelectPresets(const std::vector<std::string>& captions);
    // The check value of each preset's check box, in slot order.
    std::array<int, PRESET_COUNT> PresetValues() const;

    // What the control shows once the handlers set it (not) enabled: "Send
    // Command" shows disabled while a typed command is pending. Any thread.
    bool Enable(int id, bool enable);
    bool SetCommandPending(bool pending);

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
    std::atomic<int> m_protectSection{0};
    int m_chkUas = 0;
    int m_chkCf = 0;
    int m_chkCf2 = 0;
    int m_chkFwv = 0;
    // The service view's tick box "Check Version".
    int m_verifyVersion = 0;

private:
    std::array<int*, PRESET_COUNT> PresetChecks();
    bool ShownEnabled(int id);

    std::mutex m_controlMutex;
    std::map<int, bool> m_controlEnabled;
    bool m_commandPending = false;
};
