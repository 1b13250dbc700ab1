// Firmware update control.
#include "ui/CTestDlg.h"

// MainWindow's click table holds this as a member pointer, so it must stay void and without
// parameters.
void CTestDlg::OnUpsUpdateFirmware() {}

void CTestDlg::OnCardUpdateFirmware() {}

void CTestDlg::OnCancelUpdate() {}

void CTestDlg::OnUpdateProtectSection() {}
