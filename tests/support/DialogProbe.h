#pragma once

#include <optional>
#include <string_view>

#include "base/UnitIdentity.h"
#include "dialog/BatteryTestResult.h"
#include "dialog/DialogResults.h"
#include "dialog/VersionCheck.h"

class CTestDlg;

// What the window's tests press on the dialog directly and read back from
// it, without the dialog's header: a change to that header rebuilds this
// file, not every window test.
class DialogProbe {
public:
    explicit DialogProbe(CTestDlg& dlg) : m_dlg(dlg) {}

    void EnableControls(int layout);
    void AppendLog(std::string_view line);
    void OnSendCommand();
    void OnBeginAutoSend();
    void OnStopAutoSend();
    void OnUpsUpdateFirmware();
    void OnBatteryTest();

    bool BatteryTestRunning() const;
    bool UpdateRunning() const;
    TransferResult LastTransfer() const;
    CycleResult LastCycle() const;
    BatteryTestResult LastBatteryTest() const;
    std::optional<UnitIdentity> OpenUnit() const;
    // What a front end sets for the next UPS update's version check.
    void SetVersionCheck(VersionCheck check);

private:
    CTestDlg& m_dlg;
};
