#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/FirmwareKind.h"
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
#include "dialog/SendRequest.h"

class CTestDlg;
class CliCommand;

// One run of a command on one device: it works in the unit's folder, records
// the traffic (--record), selects the entry of the device list and names the
// device (waiting for it with --wait), has the command do its work, and
// closes the device at the end if it was opened. The verdict comes from the
// dialog's results as data. What the commands do it with is public.
class DeviceRun {
public:
    DeviceRun(const CliOptions& options, RunOutput& output, StopRequest& stop, CliCommand& command);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    RunVerdict Run();

    // For the commands.
    const CliOptions& Options() const { return m_options; }
    CTestDlg& Dialog() { return *m_dialog; }
    RunOutput& Output() { return m_output; }
    StopRequest& Stop() { return m_stop; }
    const RunRecord& Record() const { return m_record; }
    // Presses "Open Device"; true when it opened.
    bool Open();
    // "Send Command" on the device it opens; the verdict of the exchange.
    RunVerdict Exchange(const SendRequest& request);
    // The verdict of an operation as the dialog's result tells it.
    RunVerdict FromResult(Operation operation) const;
    // The run's verdict when the device did not open.
    RunVerdict NotOpened() const;
    // The command did what it does.
    RunVerdict Succeeded() const;
    // A failure of the command line's own, whose reason the dialog cannot have told.
    RunVerdict Failure(int exit, const std::string& reason);
    // A detail of the command line's own for this unit.
    void Note(const std::string& text);
    // --csv: a row per exchange from now on; a verdict when the file cannot be made.
    std::optional<RunVerdict> BeginCsv();
    // The rows end and the file is put in place; a verdict when it could not be.
    std::optional<RunVerdict> EndCsv();
    // The unit as the Prometheus file names it: the entry's model, and the
    // serial number and port of the unit opened (else as the options name them).
    PrometheusFile::Unit PrometheusUnit() const;
    // The firmware the run's panel ("ups" or "usb") takes.
    FirmwareKind Firmware() const;

private:
    RunVerdict Execute();
    bool EnterUnitFolder();
    // Selects the entry, names the device and waits for it (--wait); a
    // verdict when several attached units match and none was named.
    std::optional<RunVerdict> ChooseUnit();
    // --record: every byte the links move from now on; false when the file cannot be made.
    bool BeginRecording();
    // Puts the recording in place, its failure counted into the verdict.
    void EndRecording(RunVerdict& verdict);
    // Adds what a stop changes and the device the run worked with.
    RunVerdict Finished(RunVerdict verdict) const;

    const CliOptions& m_options;
    CliCommand& m_command;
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
    // --csv, while the rows are taken.
    CycleCsv m_csv;
    UnitEventTap m_csvTap{m_csv, m_options.unit};
    EventLog::Subscription m_csvRows;
    bool m_opened = false;
    std::string m_openedPath;
    // The device list's COMPORTS, for the port of an RS232 unit's series.
    ComPortMap m_comPorts;
    bool m_ownReason = false;
    std::string m_unitFolderProblem;
};
