#include "cli/DeviceRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

#include "base/SystemError.h"
#include "cli/CliCommand.h"
#include "cli/CycleCsv.h"
#include "cli/OutputPaths.h"
#include "cli/PrometheusFile.h"
#include "config/DeviceList.h"
#include "dialog/CTestDlg.h"
#include "firmware/TransferProfiles.h"
#include "link/DeviceScan.h"

namespace {

constexpr const char* UNIT_FOLDER_PREFIX = "unit-";

}  // namespace

DeviceRun::DeviceRun(const CliOptions& options, RunOutput& output, StopRequest& stop, CliCommand& command)
    : m_options(options),
      m_command(command),
      m_output(output),
      m_stop(stop),
      m_dialog(std::make_unique<CTestDlg>(m_view)),
      m_outputTap(output, options.unit),
      m_outputSubscription(m_dialog->Events().Subscribe(m_outputTap)),
      m_recordSubscription(m_dialog->Events().Subscribe(m_record)) {
    m_dialog->Events().SetLimit(0);
}

// A stop that comes while the dialog goes away has nothing left to press.
DeviceRun::~DeviceRun() { m_stop.SetAction(nullptr); }

RunVerdict DeviceRun::Run() {
    m_dialog->OnInitDialog();
    // Read here, before the run may move into a unit's folder.
    m_comPorts = LoadDeviceListFile(DEVICE_LIST_FILE).comPorts;
    const int detailsBefore = m_record.Details();
    RunVerdict verdict = Execute();
    // Every failure says why: when the dialog gave no reason, the verdict does.
    const bool unexplained = m_ownReason || m_record.Details() == detailsBefore;
    if (!verdict.Ok() && unexplained && !verdict.reason.empty()) {
        m_output.Note(m_options.unit, verdict.reason);
    }
    if (m_opened) {
        m_dialog->OnCloseDevice();
    }
    m_stop.SetAction(nullptr);
    m_dialog->CloseDialog();
    // After the close: a battery test's CT on the way out is part of the session.
    EndRecording(verdict);
    return Finished(std::move(verdict));
}

RunVerdict DeviceRun::Execute() {
    if (!m_options.unit.empty() && !EnterUnitFolder()) {
        return Failure(EXIT_FAILED, m_unitFolderProblem);
    }
    if (const std::string unwritable = OutputPaths::Problem(m_options); !unwritable.empty()) {
        return Failure(EXIT_FAILED, unwritable);
    }
    if (!m_options.record.empty() && !BeginRecording()) {
        return Failure(EXIT_FAILED, m_recordingProblem);
    }
    if (m_command.NeedsEntry(m_options)) {
        if (m_options.Device() >= static_cast<int>(m_dialog->Devices().size())) {
            return Failure(EXIT_USAGE,
                           "there is no device " + std::to_string(m_options.Device()) + " in the device list");
        }
        // A stop while the run waits for its device ends it before anything is pressed.
        m_stop.SetAction([this] { m_dialog->Interrupt(); });
        if (std::optional<RunVerdict> refused = ChooseUnit()) {
            return *refused;
        }
        if (m_stop.Requested()) {
            return Failure(EXIT_FAILED, "stopped by a signal before the device was opened");
        }
    }
    // A command meant to be stopped stops its work itself before anything is cut short.
    m_stop.SetAction(m_command.MeantToBeStopped() ? std::function<void()>() : [this] { m_dialog->Interrupt(); });
    return m_command.OnDevice(*this);
}

// The working directory belongs to the whole process and is not set back, so every relative path
// used later in the run resolves inside the folder. A unit named "a1" gets "unit-a1"; a folder
// that exists already is no error and is used again.
bool DeviceRun::EnterUnitFolder() {
    const std::filesystem::path folder = UNIT_FOLDER_PREFIX + m_options.unit;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || ::chdir(folder.c_str()) != 0) {
        m_unitFolderProblem = folder.string() + ": " + (error ? error.message() : ErrnoText(errno));
        return false;
    }
    return true;
}

std::optional<RunVerdict> DeviceRun::ChooseUnit() {
    m_dialog->SelectDevice(m_options.Device());
    if (!m_options.paths.empty() || !m_options.serial.empty() || !m_options.port.empty()) {
        m_dialog->SetDeviceChoice({m_options.Path(), m_options.serial, m_options.port});
    }
    if (m_options.waitSeconds > 0 &&
        !m_dialog->WaitForDevice(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::duration<double>(m_options.waitSeconds)))) {
        // Whatever is there by now, the open tells what it finds.
        m_output.Note(m_options.unit, "no unit of device " + std::to_string(m_options.Device()) +
                                          " could be opened within " + m_options.waitText + " s");
    }
    // A path names one device, and --serial refuses several by itself.
    if (!m_options.paths.empty() || !m_options.serial.empty()) {
        return std::nullopt;
    }
    const std::vector<AttachedDevice> units = m_dialog->MatchingUnits();
    if (units.size() < 2) {
        return std::nullopt;
    }
    const std::string device = "device " + std::to_string(m_options.Device());
    m_output.Note(m_options.unit, std::to_string(units.size()) + " attached units match " + device + "; name one:");
    // A serial number or port path that two units share picks neither.
    const auto picks = [&units](const std::string AttachedDevice::*field, const std::string& value) {
        return !value.empty() && std::count_if(units.begin(), units.end(), [&](const AttachedDevice& other) {
                                     return other.*field == value;
                                 }) == 1;
    };
    for (const AttachedDevice& unit : units) {
        std::string options;
        if (picks(&AttachedDevice::serial, unit.serial)) {
            options += "--serial " + unit.serial + ", ";
        }
        if (picks(&AttachedDevice::usbPort, unit.usbPort)) {
            options += "--port " + unit.usbPort + ", ";
        }
        options += "--path " + unit.node.string();
        m_output.Note(m_options.unit, "  " + CTestDlg::UnitText(unit) + ": " + options);
    }
    return Failure(EXIT_USAGE,
                   std::to_string(units.size()) + " attached units match " + device + "; name one by --serial, --port or --path");
}

// Whether the open worked is read from the link mode, not from a return value. The path is copied
// because Finished reports it after the device has been closed.
bool DeviceRun::Open() {
    m_dialog->OnOpenDevice();
    m_opened = m_dialog->LinkModeValue() != LINK_NONE;
    if (m_opened) {
        m_openedPath = m_dialog->OpenDevicePath();
    }
    return m_opened;
}

RunVerdict DeviceRun::Exchange(const SendRequest& request) {
    const bool opened = Open();
    m_dialog->SendCommand(request);
    m_dialog->JoinWorkers();
    return opened ? FromResult(Operation::Send) : NotOpened();
}

PrometheusFile::Unit DeviceRun::PrometheusUnit() const {
    PrometheusFile::Unit unit;
    const std::size_t entry = static_cast<std::size_t>(m_options.Device());
    const bool listed = entry < m_dialog->Devices().size();
    unit.model = listed ? m_dialog->Devices()[entry].model : std::string();
    unit.name = m_options.name;
    unit.device = m_options.paths.empty() ? std::to_string(m_options.Device()) : m_options.Path();
    // An RS232 unit keeps the port its entry names, opened or not.
    const std::optional<std::string> serialPort =
        listed ? PrometheusFile::SerialPort(m_dialog->Devices()[entry], m_comPorts, m_options.Path()) : std::nullopt;
    if (!m_opened) {
        // What the options tell of the unit that did not answer.
        unit.serial = m_options.serial;
        unit.port = serialPort.value_or(m_options.port);
        return unit;
    }
    const AttachedDevice opened = m_dialog->OpenedUnit();
    unit.serial = opened.serial;
    unit.port = m_dialog->LinkModeValue() == LINK_SERIAL ? serialPort.value_or(m_openedPath) : opened.usbPort;
    return unit;
}

// Made before the device is opened, so that a file that cannot be written is
// told before anything is sent; put in place only once the work ran.
std::optional<RunVerdict> DeviceRun::BeginCsv() {
    if (!m_options.csv.empty()) {
        std::string problem;
        if (!m_csv.Create(m_options.csv, false, problem)) {
            return Failure(EXIT_FAILED, problem);
        }
        m_csvRows = m_dialog->Events().Subscribe(m_csvTap);
    }
    return std::nullopt;
}

std::optional<RunVerdict> DeviceRun::EndCsv() {
    m_csvRows.Reset();
    std::string problem;
    if (!m_options.csv.empty() && !m_csv.Commit(problem)) {
        return Failure(EXIT_FAILED, problem);
    }
    return std::nullopt;
}

bool DeviceRun::BeginRecording() {
    if (!m_recording.Create(m_options.record, m_recordingProblem)) {
        return false;
    }
    // Marks that there is something to commit; EndRecording does nothing when it is not set, which
    // covers runs without --record and those whose file could not be made.
    m_recordingOn = true;
    m_dialog->SetLinkTraffic(&m_recording);
    return true;
}

void DeviceRun::EndRecording(RunVerdict& verdict) {
    if (!m_recordingOn) {
        return;
    }
    // Detached before the commit, so that no link adds bytes to a recording that is being put in
    // place.
    m_dialog->SetLinkTraffic(nullptr);
    m_recordingOn = false;
    std::string problem;
    if (m_recording.Commit(problem)) {
        return;
    }
    m_output.Note(m_options.unit, problem);
    if (verdict.Ok()) {
        verdict = {m_options.commandName, EXIT_FAILED, problem};
    }
}

FirmwareKind DeviceRun::Firmware() const {
    return TransferProfiles::FirmwareOfPanel(m_options.panel).value_or(FirmwareKind::Ups);
}

RunVerdict DeviceRun::FromResult(Operation operation) const {
    const std::optional<OperationResult> result = m_record.Result(operation);
    if (!result) {
        return {m_options.commandName, EXIT_FAILED, OperationName(operation) + std::string(" did not run")};
    }
    return {m_options.commandName, ExitCodeOf(result->outcome), result->reason};
}

RunVerdict DeviceRun::NotOpened() const {
    RunVerdict verdict = FromResult(Operation::Open);
    if (verdict.Ok() || verdict.exit == EXIT_FAILED) {
        verdict.exit = EXIT_NOT_FOUND;  // whatever kept it closed, the device is not there for the run
    }
    return verdict;
}

RunVerdict DeviceRun::Succeeded() const { return {m_options.commandName, EXIT_OK, {}}; }

void DeviceRun::Note(const std::string& text) { m_output.Note(m_options.unit, text); }

// Sets the mark that makes Run note the reason, so use it for reasons found here and FromResult
// for those the dialog gave.
RunVerdict DeviceRun::Failure(int exit, const std::string& reason) {
    m_ownReason = true;
    return {m_options.commandName, exit, reason};
}

RunVerdict DeviceRun::Finished(RunVerdict verdict) const {
    // A stop is the user's, not the device's doing: whatever it cut short
    // failed, unless the command is meant to be stopped.
    if (m_stop.Requested() && !verdict.Ok() && verdict.exit != EXIT_USAGE && !m_command.MeantToBeStopped()) {
        verdict.exit = EXIT_FAILED;
        verdict.reason = m_stop.Reason() + (verdict.reason.empty() ? std::string() : ": " + verdict.reason);
    }
    const std::size_t entry = static_cast<std::size_t>(m_options.Device());
    if (m_opened && entry < m_dialog->Devices().size()) {
        verdict.model = m_dialog->Devices()[entry].model;
        verdict.node = m_openedPath;
        const PrometheusFile::Unit unit = PrometheusUnit();
        verdict.serial = unit.serial;
        verdict.port = unit.port;
    }
    return verdict;
}
