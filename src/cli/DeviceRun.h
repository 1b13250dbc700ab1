#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/PrometheusFile.h"
#include "cli/RunOutput.h"
#include "cli/RunRecord.h"
#include "cli/StopRequest.h"
#include "cli/TrafficRecording.h"
#include "cli/CycleCsv.h"
#include "cli/TerminalView.h"
#include "cli/UnitEventTap.h"
#include "config/DeviceList.h"
#include "dialog/EventLog.h"
#include "base/FirmwareKind.h"

class CTestDlg;

// One run of a command on one device: every command but list opens the
// device first (prepare --for does not), calls the dialog's operation with
// the command's arguments whether the device opened or not (the dialog says
// what it cannot do), and closes the device at the end if it was opened. The
// verdict comes from the dialog's results as data.
class DeviceRun {
public:
    DeviceRun(const CliOptions& options, RunOutput& output, StopRequest& stop);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    RunVerdict Run();

private:
    RunVerdict Execute();
    bool EnterUnitFolder();
    // Selects the entry, names the device and waits for it (--wait); a
    // verdict when several attached units match and none was named.
    std::optional<RunVerdict> ChooseUnit();
    // Presses "Open Device"; true when it opened.
    bool Open();
    RunVerdict List();
    RunVerdict OpenOnly();
    RunVerdict Send(const std::string& text, bool addCr);
    RunVerdict Status();
    RunVerdict Cycle();
    // The unit as the Prometheus file names it: the entry's model, and the
    // serial number and port of the unit opened (else as the options name them).
    PrometheusFile::Unit PrometheusUnit() const;
    RunVerdict Prepare();
    RunVerdict Update();
    // The firmware the run's panel ("ups" or "usb") takes.
    FirmwareKind Kind() const;
    RunVerdict BatteryTest();
    // --csv: a row per exchange from now on; a verdict when the file cannot be made.
    std::optional<RunVerdict> BeginCsv(CycleCsv& csv, UnitEventTap& tap, EventLog::Subscription& rows);
    // --record: every byte the links move from now on; false when the file cannot be made.
    bool BeginRecording();
    // Puts the recording in place, its failure counted into the verdict.
    void EndRecording(RunVerdict& verdict);

    // The verdict of an operation as the dialog's result tells it.
    RunVerdict FromResult(const std::string& operation) const;
    // The run's verdict when the device did not open.
    RunVerdict NotOpened() const;
    // A failure of the command line's own, whose reason the dialog cannot have told.
    RunVerdict Failure(int exit, const std::string& reason);
    // Adds what a stop changes and the device the run worked with.
    RunVerdict Finished(RunVerdict verdict) const;

    const CliOptions& m_options;
    // Outlives the dialog's links, which tell it every byte.
    TrafficRecording m_recording;
    bool m_recordingOn = false;
    std::string m_recordingProblem;
    RunOutput& m_output;
    StopRequest& m_stop;
    TerminalView m_view;
    std::unique_ptr<CTestDlg> m_dialog;
    // The run's output takes the dialog's events as they come; the run
    // itself keeps only what it reads back (m_record), so that a cycle of
    // any length runs in a few megabytes.
    UnitEventTap m_outputTap;
    EventLog::Subscription m_outputSubscription;
    RunRecord m_record;
    EventLog::Subscription m_recordSubscription;
    bool m_opened = false;
    std::string m_openedPath;
    // The device list's COMPORTS, for the port of an RS232 unit's series.
    ComPortMap m_comPorts;
    bool m_ownReason = false;
    std::string m_unitFolderProblem;
};
