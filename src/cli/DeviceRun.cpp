#include "cli/DeviceRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

#include "base/Crc32.h"
#include "base/SystemError.h"
#include "cli/CycleCsv.h"
#include "cli/CyclePrometheus.h"
#include "cli/EventJson.h"
#include "cli/OperationEndWatch.h"
#include "cli/PrometheusFile.h"
#include "config/DeviceList.h"
#include "dialog/CTestDlg.h"
#include "firmware/TransferProfiles.h"
#include "link/DeviceScan.h"

namespace {

constexpr const char* UNIT_FOLDER_PREFIX = "unit-";

}  // namespace

DeviceRun::DeviceRun(const CliOptions& options, RunOutput& output, StopRequest& stop)
    : m_options(options),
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
    using Command = CliOptions::Command;
    if (!m_options.unit.empty() && !EnterUnitFolder()) {
        return Failure(EXIT_FAILED, m_unitFolderProblem);
    }
    if (!m_options.record.empty() && !BeginRecording()) {
        return Failure(EXIT_FAILED, m_recordingProblem);
    }
    if (m_options.command == Command::List) {
        return List();
    }
    const bool needsEntry = !(m_options.command == Command::Prepare && m_options.forLink);
    if (needsEntry && m_options.Device() >= m_view.DeviceItemCount()) {
        return Failure(EXIT_USAGE, "there is no device " + std::to_string(m_options.Device()) + " in the device list");
    }
    if (needsEntry) {
        // A stop while the run waits for its device ends it before anything is pressed.
        m_stop.SetAction([this] { m_dialog->Interrupt(); });
        if (std::optional<RunVerdict> refused = ChooseUnit()) {
            return *refused;
        }
        if (m_stop.Requested()) {
            return Failure(EXIT_FAILED, "stopped by a signal before the device was opened");
        }
    }
    // The cycle presses its stop button itself before anything is cut short.
    m_stop.SetAction(m_options.command == Command::Cycle ? std::function<void()>() : [this] { m_dialog->Interrupt(); });
    switch (m_options.command) {
        case Command::Open:
            return OpenOnly();
        case Command::Send:
            return Send(m_options.text, !m_options.noCr);
        case Command::Status:
            return Status();
        case Command::Cycle:
            return Cycle();
        case Command::Prepare:
            return Prepare();
        case Command::Update:
            return Update();
        case Command::BatteryTest:
            return BatteryTest();
        case Command::List:
        case Command::Scan:
        case Command::Inspect:
            break;
    }
    return Failure(EXIT_USAGE, m_options.commandName + " does not run on a device");
}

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
    m_view.SelectDevice(m_options.Device());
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

bool DeviceRun::Open() {
    m_dialog->OnOpenDevice();
    m_opened = m_dialog->LinkModeValue() != LINK_NONE;
    if (m_opened) {
        m_openedPath = m_dialog->OpenDevicePath();
    }
    return m_opened;
}

RunVerdict DeviceRun::List() {
    int index = 0;
    for (const DeviceEntry& entry : m_dialog->Devices()) {
        std::ostringstream row;
        row << index << '\t' << entry.model << '\t' << entry.interfaceName << '\t' << entry.vidText << '\t'
            << entry.pidText;
        m_output.Row(row.str(), {{"index", index},
                                 {"model", EventJson::TextOf(entry.model)},
                                 {"interface", EventJson::TextOf(entry.interfaceName)},
                                 {"vid", EventJson::TextOf(entry.vidText)},
                                 {"pid", EventJson::TextOf(entry.pidText)}});
        ++index;
    }
    return {m_options.commandName, EXIT_OK, {}};
}

RunVerdict DeviceRun::OpenOnly() { return Open() ? RunVerdict{m_options.commandName, EXIT_OK, {}} : NotOpened(); }

RunVerdict DeviceRun::Send(const std::string& text, bool addCr) {
    const bool opened = Open();
    m_dialog->SendCommand(text, addCr);
    m_dialog->JoinWorkers();
    return opened ? FromResult("send") : NotOpened();
}

RunVerdict DeviceRun::Status() {
    RunVerdict verdict = Send("Q1", true);
    const std::optional<Event> exchange = m_record.LastExchange("Q1");
    const Event::Variables variables = exchange ? exchange->variables : Event::Variables{};
    if (verdict.Ok() && variables.empty()) {
        verdict = Failure(EXIT_FAILED, exchange && !exchange->text.empty() ? exchange->text : "no Q1 status came");
    }
    if (!m_options.prometheus.empty()) {
        PrometheusFile::Unit unit = PrometheusUnit();
        unit.up = exchange && exchange->answered;
        if (unit.up) {
            unit.success = exchange->wallTime;
        }
        unit.variables = variables;
        std::string problem;
        if (!PrometheusFile::Write(m_options.prometheus, {unit}, problem)) {
            if (verdict.Ok()) {
                verdict = Failure(EXIT_FAILED, problem);
            } else {
                m_output.Note(m_options.unit, problem);
            }
        }
    }
    return verdict;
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
std::optional<RunVerdict> DeviceRun::BeginCsv(CycleCsv& csv, UnitEventTap& tap, EventLog::Subscription& rows) {
    if (!m_options.csv.empty()) {
        std::string problem;
        if (!csv.Create(m_options.csv, false, problem)) {
            return Failure(EXIT_FAILED, problem);
        }
        rows = m_dialog->Events().Subscribe(tap);
    }
    return std::nullopt;
}

bool DeviceRun::BeginRecording() {
    if (!m_recording.Create(m_options.record, m_recordingProblem)) {
        return false;
    }
    m_recordingOn = true;
    m_dialog->SetLinkTraffic(&m_recording);
    return true;
}

void DeviceRun::EndRecording(RunVerdict& verdict) {
    if (!m_recordingOn) {
        return;
    }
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

RunVerdict DeviceRun::Cycle() {
    CycleCsv csv;
    UnitEventTap tap(csv, m_options.unit);
    EventLog::Subscription rows;
    if (std::optional<RunVerdict> refused = BeginCsv(csv, tap, rows)) {
        return *refused;
    }
    if (!Open()) {
        RunVerdict verdict = NotOpened();
        std::string problem;
        if (!m_options.prometheus.empty() && !PrometheusFile::Write(m_options.prometheus, {PrometheusUnit()}, problem)) {
            m_output.Note(m_options.unit, problem);
        }
        return verdict;
    }
    std::unique_ptr<CyclePrometheus> metrics;
    std::unique_ptr<UnitEventTap> metricsTap;
    EventLog::Subscription rounds;
    if (!m_options.prometheus.empty()) {
        metrics = std::make_unique<CyclePrometheus>(m_options.prometheus, PrometheusUnit());
        metricsTap = std::make_unique<UnitEventTap>(*metrics, m_options.unit);
        rounds = m_dialog->Events().Subscribe(*metricsTap);
    }
    m_dialog->SetCycleInterval(std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::duration<double>(m_options.intervalSeconds)));
    std::optional<std::vector<std::string>> selection;
    if (m_options.select) {
        selection.emplace();
        std::stringstream list(*m_options.select);
        std::string caption;
        while (std::getline(list, caption, ',')) {
            selection->push_back(caption);
        }
    }
    // A cycle that ends by itself (its device went away) ends the run's wait.
    OperationEndWatch cycleEnd(m_stop, "cycle");
    EventLog::Subscription ended = m_dialog->Events().Subscribe(cycleEnd);
    m_dialog->BeginCycle(selection);
    m_stop.WaitFor(std::chrono::duration<double>(m_options.seconds));
    m_dialog->OnStopAutoSend();
    // From here on a stop cuts the last exchange short.
    m_stop.SetAction([this] { m_dialog->Interrupt(); });
    m_dialog->JoinWorkers();
    rows.Reset();
    rounds.Reset();
    ended.Reset();
    std::string metricsProblem;
    const bool metricsWritten = !metrics || metrics->Finish(metricsProblem);
    std::string problem;
    if (!m_options.csv.empty() && !csv.Commit(problem)) {
        return Failure(EXIT_FAILED, problem);
    }
    if (!metricsWritten) {
        return Failure(EXIT_FAILED, metricsProblem);
    }
    return FromResult("cycle");
}

FirmwareKind DeviceRun::Kind() const {
    return TransferProfiles::FirmwareOfPanel(m_options.panel).value_or(FirmwareKind::Ups);
}

RunVerdict DeviceRun::Prepare() {
    if (m_options.forLink) {
        m_dialog->SetPreparationTarget(CTestDlg::PreparationTarget{*m_options.forLink, m_options.model});
        m_dialog->PrepareFirmware(Kind(), m_options.file, m_options.ignoreChecksums);
        return FromResult("prepare");
    }
    const bool opened = Open();
    m_dialog->PrepareFirmware(Kind(), m_options.file, m_options.ignoreChecksums);
    return opened ? FromResult("prepare") : NotOpened();
}

RunVerdict DeviceRun::Update() {
    const bool opened = Open();
    CTestDlg::UpdateOptions options{m_options.ignoreChecksums, m_options.protectSection, std::nullopt};
    if (m_options.VersionCheck()) {
        options.versionCheck = CTestDlg::VersionCheck{
            true, m_options.expectVersion,
            m_options.restartWaitSeconds > 0 ? std::chrono::seconds(m_options.restartWaitSeconds)
                                             : CTestDlg::RESTART_WAIT};
    }
    m_dialog->Update(Kind(), m_options.file, options);
    m_dialog->JoinWorkers();
    if (!opened) {
        return NotOpened();
    }
    if (!m_dialog->LastPreparation().ready) {
        return FromResult("prepare");
    }
    RunVerdict verdict = FromResult("update");
    const TransferResult transfer = m_dialog->LastTransfer();
    verdict.versionChecked = transfer.versionChecked;
    verdict.versionBefore = transfer.versionBefore;
    verdict.versionAfter = transfer.versionAfter;
    if (transfer.started) {
        verdict.sentCrc32 = transfer.sentCrc32;
        verdict.framesSent = transfer.framesSent;
        m_output.Note(m_options.unit, "sent " + std::to_string(transfer.framesSent) + " data frames, CRC-32 " +
                                          Crc32::Text(transfer.sentCrc32));
    }
    return verdict;
}

RunVerdict DeviceRun::BatteryTest() {
    CycleCsv csv;
    UnitEventTap tap(csv, m_options.unit);
    EventLog::Subscription rows;
    if (std::optional<RunVerdict> refused = BeginCsv(csv, tap, rows)) {
        return *refused;
    }
    if (!Open()) {
        return NotOpened();
    }
    if (m_stop.Requested()) {
        return Failure(EXIT_FAILED, "stopped before the battery test began");
    }
    m_dialog->OnBatteryTest(m_options.batteryTest);
    // A stop ends the test with CT; one that came before it began does so at once.
    m_stop.SetAction([this] { m_dialog->OnStopBatteryTest(); });
    m_dialog->JoinWorkers();
    m_stop.SetAction([this] { m_dialog->Interrupt(); });
    rows.Reset();
    std::string problem;
    if (!m_options.csv.empty() && !csv.Commit(problem)) {
        return Failure(EXIT_FAILED, problem);
    }
    RunVerdict verdict = FromResult("battery-test");
    const BatteryTestResult result = m_dialog->LastBatteryTest();
    verdict.batteryTest = result;
    if (!m_options.json && result.ran) {
        m_output.Row(std::string("battery test ") + (result.passed ? "passed" : "failed") +
                         (result.reasons.empty() ? "" : ": " + result.Reason()),
                     nlohmann::ordered_json::object());
    }
    return verdict;
}

RunVerdict DeviceRun::FromResult(const std::string& operation) const {
    const std::optional<OperationResult> result = m_record.Result(operation);
    if (!result) {
        return {m_options.commandName, EXIT_FAILED, operation + " did not run"};
    }
    return {m_options.commandName, ExitCodeOf(result->outcome), result->reason};
}

RunVerdict DeviceRun::NotOpened() const {
    RunVerdict verdict = FromResult("open");
    if (verdict.Ok() || verdict.exit == EXIT_FAILED) {
        verdict.exit = EXIT_NOT_FOUND;  // whatever kept it closed, the device is not there for the run
    }
    return verdict;
}

RunVerdict DeviceRun::Failure(int exit, const std::string& reason) {
    m_ownReason = true;
    return {m_options.commandName, exit, reason};
}

RunVerdict DeviceRun::Finished(RunVerdict verdict) const {
    // A stop is the user's, not the device's doing: whatever it cut short
    // failed. A cycle is meant to be stopped.
    if (m_stop.Requested() && !verdict.Ok() && verdict.exit != EXIT_USAGE &&
        m_options.command != CliOptions::Command::Cycle) {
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
