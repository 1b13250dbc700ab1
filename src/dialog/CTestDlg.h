#pragma once

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FirmwareKind.h"
#include "base/LinkMode.h"
#include "base/StopFlag.h"
#include "base/UnitIdentity.h"
#include "config/DeviceEntry.h"
#include "dialog/BatteryTestJob.h"
#include "dialog/BatteryTestResult.h"
#include "dialog/CommandJob.h"
#include "dialog/ControlStates.h"
#include "dialog/CycleJob.h"
#include "dialog/DeviceChoice.h"
#include "dialog/DialogForm.h"
#include "dialog/DialogResults.h"
#include "dialog/DialogView.h"
#include "dialog/EventLog.h"
#include "dialog/PreparedFirmware.h"
#include "dialog/SendRequest.h"
#include "dialog/UpdateJob.h"
#include "dialog/VersionCheck.h"
#include "link/PortCall.h"
#include "protocol/BatteryTestPlan.h"
#include "protocol/CommandSlot.h"

// What the dialog holds or hands on without looking inside: kept out of this
// header, which every front end and many tests include.
class DeviceSession;
class LinkTraffic;
class TransferCatalog;
struct AttachedDevice;
struct FileSelection;
struct TransferProfile;

// System command ids that reach OnSysCommand.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned SC_CLOSE = 0xF060;

// The main dialog without its toolkit: it owns all program state, carries
// every handler, and reports everything through its event log. A handler
// reads the form, makes the typed request of its operation and starts the
// operation's job; the operations (CommandExchangeRun, CycleRun, UpdateRun,
// BatteryTestRun) do the work on the job's worker with the session.
//
// Threads: handlers run on the window thread and never wait on a link; a
// worker touches only its request, the session and the events it posts.
class CTestDlg {
public:
    using PresetCommand = ::PresetCommand;
    using VersionCheck = ::VersionCheck;
    static constexpr std::chrono::seconds RESTART_WAIT = VersionCheck::RESTART_WAIT;

    explicit CTestDlg(DialogView& view);
    virtual ~CTestDlg();
    CTestDlg(const CTestDlg&) = delete;
    CTestDlg& operator=(const CTestDlg&) = delete;

    // Start-up: binds the initial values, fills the presets, reads the device
    // list from the current directory and sets the initial state.
    bool OnInitDialog();

    // Control exchange: true loads the controls into the fields (saving
    // direction), false shows the fields in the controls. A command text over
    // 32 characters fails the saving direction and leaves every field as it was.
    // Window thread only.
    bool UpdateData(bool saveAndValidate = true);

    void EnableControls(int layout);
    void AppendLog(std::string_view line);

    // What the user changes in the controls, as the window tells it (window
    // thread): the text of an edit box, a check box, the device combo box's
    // selection (an index outside the list selects nothing).
    void SetControlText(int id, const std::string& text) { m_form.ControlText(id, text); }
    void SetCheck(int id, bool checked) { m_form.ControlCheck(id, checked); }
    void SelectDevice(int index);

    // The About item and the close box. Returns true when the dialog ends.
    bool OnSysCommand(unsigned id);
    // Esc, the close box and the end of a command-line run all come here:
    // stops and joins every worker, closes the open link and the test log file.
    void CloseDialog();

    // Button handlers (window thread).
    void OnOpenDevice();
    void OnCloseDevice();
    void OnClearLog();
    void OnSendCommand();
    void OnBeginAutoSend();
    void OnStopAutoSend();
    void OnSelectUpsFirmware();
    void OnSelectUsbFirmware();
    void OnUpsUpdateFirmware();
    void OnCardUpdateFirmware();
    void OnCancelUpdate();
    void OnUpdateProtectSection();
    // The service view's "Battery Test" (battery-test on the command line):
    // the UPS's own test, followed through Q1 on a worker until it ends, with
    // a verdict; the stop ends it (CT) at once.
    void OnBatteryTest(BatteryTestPlan plan = {});
    void OnStopBatteryTest();
    bool BatteryTestRunning() const { return m_batteryTestJob.Running(); }

    // Which device "Open Device" takes for the selected entry (DeviceSession.h).
    using DeviceChoice = ::DeviceChoice;
    void SetDeviceChoice(DeviceChoice choice);
    // The attached units "Open Device" may take for the selected entry under
    // the choice, in the order it tries them; one per USB device. Window thread.
    std::vector<AttachedDevice> MatchingUnits();
    // Waits until a unit the selected entry matches is attached and may be
    // opened, for at most `patience`; woken by the device folders, never
    // polling. True when one is. Interrupt() ends the wait.
    bool WaitForDevice(std::chrono::milliseconds patience);
    // "/dev/hidraw1 (serial SN-B, USB port 1-2)".
    static std::string UnitText(const AttachedDevice& unit);

    // The check of the firmware version around the next UPS update
    // (VersionCheck.h); the window's tick box "Check Version" asks the same
    // without an expected version.
    void SetVersionCheck(VersionCheck check) { m_form.m_versionCheck = std::move(check); }

    // The operations front ends call with arguments: what the handlers do
    // with the values of the controls, done with these values.
    // "Send Command" with this request.
    void SendCommand(const SendRequest& request);
    // "Begin Auto Send" with the presets of these captions ticked; nothing:
    // the presets ticked as they are.
    void BeginCycle(const std::optional<std::vector<std::string>>& selection);
    using FirmwareKind = ::FirmwareKind;
    // Preparing without a device: the settings an open device of this link
    // (LINK_HID or LINK_SERIAL) and model would give.
    struct PreparationTarget {
        LinkMode link = LINK_HID;
        std::string model;
    };
    struct PreparationOptions {
        // Whether bad records may go without asking; nothing: ask.
        std::optional<bool> acceptBadRecords;
        // Nothing: the open device's settings.
        std::optional<PreparationTarget> target;
    };
    struct UpdateOptions {
        bool acceptBadRecords = false;  // records with a bad checksum or length may go
        bool protectSection = false;    // "Update Protect Section" ticked first
        std::optional<VersionCheck> versionCheck;
    };
    // "Select Firmware File" of the kind's panel, the file chosen; true when
    // tmp.txt and tmp.bin are ready (for the open device, or the target's).
    bool PrepareFirmware(FirmwareKind kind, const std::string& file, const PreparationOptions& options);
    // Prepares the file and, when it is ready, starts "Update Firmware" of
    // the panel; the update runs on a worker (JoinWorkers).
    void Update(FirmwareKind kind, const std::string& file, const UpdateOptions& options);

    // The transfers that the panels prepare for and their "Update Firmware"
    // buttons start: the built-in ones unless set. The catalog must outlive
    // the dialog. Window thread, while no update runs.
    void SetTransfers(const TransferCatalog& transfers) { m_transfers = &transfers; }

    // Whether a firmware update (its readiness check or its transfer) is running.
    bool UpdateRunning() const { return m_updateJob.Running(); }

    // The cycle's pace: one round of the selected commands per interval
    // (zero: one round after the other, as the dialog does). Each round ends
    // with a result (Operation::CycleRound): succeeded when a command got a reply.
    void SetCycleInterval(std::chrono::milliseconds interval) { m_form.m_cycleInterval = interval; }
    // The unit the open HID link took (its serial number and USB port);
    // empty fields for a serial link or when they are unknown.
    AttachedDevice OpenedUnit() const;

    // The local time that the test log records; tests set a fixed clock.
    void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }
    // Every byte both links move is told to `traffic` (null: nobody), which
    // must outlive the dialog's use of the links (--record).
    void SetLinkTraffic(LinkTraffic* traffic);
    // Tests watch what the RS232 port does to its device.
    void SetSerialCallHook(PortCallHook hook);

    // Waits until every worker thread has ended.
    void JoinWorkers();
    // Stops a running firmware transfer at its next frame, as a failure, and
    // cuts every wait on the links short.
    void AbortTransfer();
    // Ctrl-C on the command line: the work in progress stops as soon as it
    // can (every wait ends at once); an update ends as a failure.
    void Interrupt();

    // Prepares tmp.txt and tmp.bin from an S19 file for the open device;
    // request 1 is UPS firmware, any other the card's. 1 when the image is
    // ready to be sent.
    int PrepareFirmwareImage(std::string path, int request, const PreparationOptions& options = {});

    // The event log: views and front ends subscribe to it.
    EventLog& Events() { return m_events; }

    // Results as data, for front ends and tests.
    ReplyResult LastReply() const { return m_commandJob.Last(); }
    PreparationResult LastPreparation() const { return m_prepared.Last(); }
    TransferResult LastTransfer() const { return m_updateJob.Last(); }
    CycleResult LastCycle() const { return m_cycleJob.Last(); }
    BatteryTestResult LastBatteryTest() const { return m_batteryTestJob.Last(); }

    // Read access for front ends and tests.
    LinkMode LinkModeValue() const;
    // The hidraw node or serial device the open link uses; empty when none is open.
    std::string OpenDevicePath() const;
    const std::vector<DeviceEntry>& Devices() const;
    const std::string& CommandText() const { return m_form.m_command; }
    int AddCr() const { return m_form.m_addCr; }

    // The thirteen preset commands, in slot order.
    static const std::array<PresetCommand, PRESET_COUNT>& Presets() { return DialogForm::Presets(); }

    // The unit the open link reaches; nothing while none is open (window thread).
    std::optional<UnitIdentity> OpenUnit() const { return m_openUnit; }
    // The window's watch over the units: from now on each open names its
    // unit in a detail, and an open unit that goes away (a hang-up, its node
    // removed) is told to the view (DialogView::DeviceLost), which then
    // calls OnDeviceLost on the window thread.
    void WatchUnits();
    // Closed: the window is in the closed state, a detail says why. Later:
    // work under way (a cycle, a command, an update) ends first, a cycle is
    // asked to stop; ask again once it has. NotLost: the unit is there (it
    // was closed meanwhile, or reopened after a restart).
    enum class LossHandling { NotLost, Closed, Later };
    LossHandling OnDeviceLost(const std::string& reason);

    static constexpr int COMMAND_MAX_CHARS = DialogForm::COMMAND_MAX_CHARS;

private:
    void LoadDeviceList();
    void StopWorkers();
    void OpenHidDevice(const DeviceEntry& entry);
    void OpenSerialDevice(const DeviceEntry& entry);
    std::string SelectedModel();
    // After an open that took the first of several matching units: which, and the others.
    void DetailOtherUnits(const std::vector<AttachedDevice>& units, const std::string& opened);
    void FillPresets();
    // The unit that just opened: named in a detail and in the open's result.
    void UnitOpened(UnitIdentity unit);

    // Reports.
    void EnableControl(int id, bool enable);
    // A modal box: posted to the log, then shown; returns once dismissed.
    void ShowBox(const std::string& text, const std::string& caption, const std::string& reason = {});
    void PostResult(Operation operation, Outcome outcome, std::string reason = {});

    // The automatic cycle: the form's checks become the presets' enable bytes.
    void PrepareAutoSend();
    // Firmware file selection; with a path, the file dialog is not shown.
    void SelectFirmwareFile(const FileSelection& selection, std::optional<std::string> path,
                            const PreparationOptions& options);
    // Firmware update: the transfer the panel's "Update Firmware" starts for
    // the open link (or "Please open device first!"), and its request of the
    // form's values, on the update's worker.
    const TransferCatalog& Transfers() const;
    // A version check given here (the command line's) goes for the form's.
    void StartUpdateFrom(int updateButton, const std::optional<VersionCheck>& versionCheck);
    void StartUpdate(const TransferProfile& transfer, const VersionCheck& versionCheck);

    DialogView& m_view;
    EventLog m_events;
    EventLog::Subscription m_viewSubscription;
    // What the dialog and its operations post goes through it to the log.
    ControlStates m_states{m_events};
    std::optional<UnitIdentity> m_openUnit;
    bool m_watchingUnits = false;

    // The links, the lease, the device list and which unit is open.
    std::unique_ptr<DeviceSession> m_session;

    // The controls' values.
    DialogForm m_form;
    std::array<CommandSlot, PRESET_COUNT> m_presets{};
    PreparedFirmware m_prepared;
    // Null: the built-in transfers.
    const TransferCatalog* m_transfers = nullptr;

    StopFlag m_closing;  // the dialog is going away, or Ctrl-C
    std::function<std::tm()> m_clock;

    // Declared last: joined first when the dialog goes away.
    CommandJob m_commandJob;
    CycleJob m_cycleJob;
    UpdateJob m_updateJob;
    BatteryTestJob m_batteryTestJob;
};
