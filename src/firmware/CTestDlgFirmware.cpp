// Firmware file selection and image preparation.
#include "ui/CTestDlg.h"

void CTestDlg::OnSelectUpsFirmware() {}

void CTestDlg::OnSelectUsbFirmware() {}
