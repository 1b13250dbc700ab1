#pragma once

#include <optional>
#include <string>
#include <vector>

// One entry of an open-file dialog's filter list: the text shown and the
// pattern it stands for ("UPS FirmWare Files (*.UPS.S19)", "*.UPS.S19").
struct FileFilter {
    std::string description;
    std::string pattern;
};

// What the dialog's handlers need of a window. CTestDlg talks to its window
// only through this interface; the Qt window, the command line and the tests
// each provide one. Every call may come from a worker thread: the view
// marshals it to wherever its widgets live and returns when it is done.
class DialogView {
public:
    virtual ~DialogView() = default;

    virtual void EnableControl(int id, bool enable) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string GetControlText(int id) = 0;
    // Makes an edit box refuse input beyond this many characters.
    virtual void LimitText(int id, int maxChars) = 0;
    virtual void SetCheck(int id, bool checked) = 0;
    virtual bool GetCheck(int id) = 0;
    virtual void SetProgress(int id, int position) = 0;

    // The device combo box (a drop-down list, unsorted).
    virtual void AddDeviceItem(const std::string& text) = 0;
    virtual void SelectDevice(int index) = 0;
    // The selected item's index, -1 when nothing is selected.
    virtual int SelectedDevice() = 0;

    // The log panel: append at the end with the new line selected; clear.
    virtual void AppendLog(const std::string& line) = 0;
    virtual void ClearLog() = 0;

    // A modal box with one OK button; returns once dismissed.
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
    // A modal open-file dialog; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters,
                                                      const std::string& defaultExtension,
                                                      const std::string& initialName) = 0;

    // The About box, modal; the command line has none.
    virtual void ShowAboutBox() {}

    // Called once when the dialog closes, before it waits for its worker
    // threads: a worker blocked in a call of this view (a message box, say)
    // must be let go, and later calls must return at once.
    virtual void ReleaseWorkers() {}
};
