#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/EventSubscriber.h"
#include "dialog/ModalPrompt.h"

// The window as CTestDlg sees it: a view only. What the dialog reports (log
// lines, details, boxes, progress, control states, results) reaches it as
// events of the dialog's log (Deliver, which never waits); what its controls
// show the dialog pushes to it on the window thread. It holds no value the
// dialog reads back: the window tells the dialog what the user changes
// (CTestDlg::SetControlText, SetCheck, SelectDevice). The modal boxes and
// file dialogs may also be called from a worker, which then waits.
class DialogView : public EventSubscriber, public ModalPrompt {
public:
    // Window thread: what the controls show.
    // The text of an edit box, and how many characters it takes.
    virtual void ShowText(int id, const std::string& text) = 0;
    virtual void LimitText(int id, int maxChars) = 0;
    // A check box ticked or not.
    virtual void ShowCheck(int id, bool checked) = 0;
    // The device combo box (a drop-down list, unsorted): its items, and the
    // one selected (-1: none).
    virtual void ShowDevices(const std::vector<std::string>& items, int selected) = 0;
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
