#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Event.h"

// One entry of an open-file dialog's filter list: the text shown and the
// pattern it stands for ("UPS FirmWare Files (*.UPS.S19)", "*.UPS.S19").
struct FileFilter {
    std::string description;
    std::string pattern;
};

// What the dialog and its operations ask of the person at the window: a box
// to dismiss, a question, a file to choose. Modal, from any thread: the
// caller waits for the answer, and never while it holds a link.
class ModalPrompt {
public:
    virtual ~ModalPrompt() = default;

    // A modal box with one OK button; returns once dismissed.
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
    // The same with the reason behind it, which a view that can shows under
    // the text (the box's text stays as it is).
    virtual void MessageBox(const std::string& text, const std::string& caption, const std::string& reason) {
        static_cast<void>(reason);
        MessageBox(text, caption);
    }
    // A modal question with Yes and No buttons, No being the default; true
    // for Yes. A view that cannot ask answers No.
    virtual bool AskYesNo(const std::string& question, const std::string& caption) = 0;
    // A modal open-file dialog; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters,
                                                      const std::string& defaultExtension,
                                                      const std::string& initialName) = 0;
};

// A box as the dialog shows one: posted to the log first, then shown; returns
// once dismissed. A reason, when given, is shown under the text.
void ShowBox(EventSink& events, ModalPrompt& prompt, const std::string& text, const std::string& caption,
             const std::string& reason = {});
