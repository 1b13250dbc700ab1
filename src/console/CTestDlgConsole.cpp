// The UPS command console: typed commands and the automatic cycle.
#include "ui/CTestDlg.h"

void CTestDlg::OnSendCommand() {}

void CTestDlg::OnBeginAutoSend() {}

void CTestDlg::OnStopAutoSend() {}
