#include "dialog/DialogForm.h"

#include <algorithm>

#include "base/ControlIds.h"
#include "dialog/DialogView.h"

DialogForm::DialogForm() = default;

const std::array<PresetCommand, PRESET_COUNT>& DialogForm::Presets() {
    using namespace ctl;
    static const std::array<PresetCommand, PRESET_COUNT> presets = {{
        {"Q1", "Q1\r", IDC_CHK_Q1},
        {"Lf ?", "Lf ?\r", IDC_CHK_LF},
        {"Bl ?", "Bl ?\r", IDC_CHK_BL},
        {"V", "V\r", IDC_CHK_V},
        {"V2", "V2\r", IDC_CHK_V2},
        {"V3", "V3\r", IDC_CHK_V3},
        {"BTUN", "BTUN\r", IDC_CHK_BTUN},
        {"Si ?", "Si ?\r", IDC_CHK_SI},
        {"BRR", "BRR\r", IDC_CHK_BRR},
        {"UAS", "UAS\r", IDC_CHK_UAS},
        {"CF", "CF\r", IDC_CHK_CF},
        {"CF2", "CF2\r", IDC_CHK_CF2},
        {"FWV", "FWV\r", IDC_CHK_FWV},
    }};
    return presets;
}

std::array<int*, PRESET_COUNT> DialogForm::PresetChecks() {
    // This is slot order, not the order of declaration: slot 1 is "Lf ?", so m_chkLf comes second.
    return {&m_chkQ1, &m_chkLf, &m_chkBl, &m_chkV, &m_chkV2, &m_chkV3, &m_chkBtun,
            &m_chkSi, &m_chkBrr, &m_chkUas, &m_chkCf, &m_chkCf2, &m_chkFwv};
}

std::array<int, PRESET_COUNT> DialogForm::PresetValues() const {
    std::array<int, PRESET_COUNT> values{};
    // The same fields, only read.
    const auto checks = const_cast<DialogForm*>(this)->PresetChecks();
    std::transform(checks.begin(), checks.end(), values.begin(), [](const int* check) { return *check; });
    return values;
}

void DialogForm::Show(DialogView& view) {
    const auto values = PresetValues();
    const auto& presets = Presets();
    const auto show = [this, &view](int id, bool checked) {
        m_checks[id] = checked;
        view.ShowCheck(id, checked);
    };
    for (std::size_t i = 0; i < presets.size(); ++i) {
        show(presets[i].checkBox, values[i] != 0);
    }
    show(ctl::IDC_ADD_CR, m_addCr != 0);
    show(ctl::IDC_PROTECT_SECTION, m_protectSection != 0);
    show(ctl::IDC_VERIFY_VERSION, m_verifyVersion != 0);
    view.LimitText(ctl::IDC_COMMAND_EDIT, COMMAND_MAX_CHARS);
    m_commandEdit = m_command;
    view.ShowText(ctl::IDC_COMMAND_EDIT, m_command);
}

void DialogForm::ControlText(int id, std::string text) {
    if (id == ctl::IDC_COMMAND_EDIT) {
        m_commandEdit = std::move(text);
    }
}

void DialogForm::ControlCheck(int id, bool checked) { m_checks[id] = checked; }

bool DialogForm::Checked(int id) const {
    const auto it = m_checks.find(id);
    return it != m_checks.end() && it->second;
}

bool DialogForm::Load() {
    if (m_commandEdit.size() > static_cast<std::size_t>(COMMAND_MAX_CHARS)) {
        return false;
    }
    std::string command = m_commandEdit;
    const auto& presets = Presets();
    std::array<int, PRESET_COUNT> values{};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        values[i] = Checked(presets[i].checkBox) ? 1 : 0;
    }
    const int addCr = Checked(ctl::IDC_ADD_CR) ? 1 : 0;
    const int protect = Checked(ctl::IDC_PROTECT_SECTION) ? 1 : 0;
    const int verify = Checked(ctl::IDC_VERIFY_VERSION) ? 1 : 0;
    const auto checks = PresetChecks();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        *checks[i] = values[i];
    }
    m_addCr = addCr;
    m_protectSection = protect;
    m_verifyVersion = verify;
    m_command = std::move(command);
    return true;
}

void DialogForm::SelectPresets(const std::vector<std::string>& captions) {
    const auto checks = PresetChecks();
    const auto& presets = Presets();
    // A caption that matches no preset is ignored, and an empty list unticks them all.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        *checks[i] = std::find(captions.begin(), captions.end(), presets[i].caption) != captions.end() ? 1 : 0;
    }
}
