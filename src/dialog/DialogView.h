#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/EventSubscriber.h"
#include "dialog/ModalPrompt.h"

// The window as CTestDlg sees it. What the dialog reports (log lines,
// details, boxes, progress, control states, results) reaches the window as
// events of the dialog's log (Deliver, which never waits). The calls here are
// what remains: the controls' values, read and set by the handlers on the
// window's own thread, and the modal boxes and file dialogs, which may also
// be called from a worker, which then waits for the answer.
class DialogView : public EventSubscriber, public ModalPrompt {
public:
    // Window thread: the controls' values and the start-up set-up.
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string GetControlText(int id) = 0;
    // Makes an edit box refuse input beyond this many characters.
    virtual void LimitText(int id, int maxChars) = 0;
    virtual void SetCheck(int id, bool checked) = 0;
    virtual bool GetCheck(int id) = 0;
    // The device combo box (a drop-down list, unsorted).
    virtual void AddDeviceItem(const std::string& text) = 0;
    virtual void SelectDevice(int index) = 0;
    // The selected item's index, -1 when nothing is selected.
    virtual int SelectedDevice() = 0;
    // The log panel is emptied ("Clear Log"); the event log keeps its entries.
    virtual void ClearLog() = 0;

    // The modal calls (ModalPrompt) may come from any thread; a box was
    // posted as an event first.

    // The About box, modal; the command line has none.
    virtual void ShowAboutBox() {}

    // Called once when the dialog closes, before it waits for its worker
    // threads: a worker blocked in a modal call of this view must be let go,
    // and later modal calls must return at once.
    virtual void ReleaseWorkers() {}

    // Any thread, after CTestDlg::WatchUnits: the open unit went
    // away. Returns at once; the view has the dialog's OnDeviceLost called
    // on its window thread.
    virtual void DeviceLost(const std::string& reason) { static_cast<void>(reason); }
};
