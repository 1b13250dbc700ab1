#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/DialogView.h"

// The dialog's view on the command line: a view only, and one that shows
// nothing itself. The run's writer subscribes to the dialog's log for what
// is reported; a box never waits for input, and nobody is there to answer a
// question or choose a file (the run gives the dialog its file and answers
// as arguments).
class TerminalView : public DialogView {
public:
    void Deliver(const Event&) override {}
    void ShowText(int, const std::string&) override {}
    void LimitText(int, int) override {}
    void ShowCheck(int, bool) override {}
    void ShowDevices(const std::vector<std::string>&, int) override {}
    void ClearLog() override {}
    // The box was printed when it came as an event; nobody is there to dismiss it.
    void MessageBox(const std::string&, const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
};
