/*
 * Passes each call straight on to the dialog and hands back what it returns, keeping no state or
 * copy of its own. The probe holds only a reference, so the dialog must outlive it. The calls run
 * on the caller's thread.
 */
#include "DialogProbe.h"

#include "dialog/CTestDlg.h"

void DialogProbe::EnableControls(int layout) { m_dlg.EnableControls(layout); }
void DialogProbe::AppendLog(std::string_view line) { m_dlg.AppendLog(line); }
void DialogProbe::OnSendCommand() { m_dlg.OnSendCommand(); }
void DialogProbe::OnBeginAutoSend() { m_dlg.OnBeginAutoSend(); }
void DialogProbe::OnStopAutoSend() { m_dlg.OnStopAutoSend(); }
void DialogProbe::OnUpsUpdateFirmware() { m_dlg.OnUpsUpdateFirmware(); }
void DialogProbe::OnBatteryTest() { m_dlg.OnBatteryTest(); }

bool DialogProbe::BatteryTestRunning() const { return m_dlg.BatteryTestRunning(); }
bool DialogProbe::UpdateRunning() const { return m_dlg.UpdateRunning(); }
TransferResult DialogProbe::LastTransfer() const { return m_dlg.LastTransfer(); }
CycleResult DialogProbe::LastCycle() const { return m_dlg.LastCycle(); }
BatteryTestResult DialogProbe::LastBatteryTest() const { return m_dlg.LastBatteryTest(); }
std::optional<UnitIdentity> DialogProbe::OpenUnit() const { return m_dlg.OpenUnit(); }
// The check arrives by value, so it can be moved on to the dialog.
void DialogProbe::SetVersionCheck(VersionCheck check) { m_dlg.SetVersionCheck(std::move(check)); }
