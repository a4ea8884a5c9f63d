#pragma once
// Resource numbers of the dialogs suite's own module (dialogtests.yvres).
#define IDC_OPEN 1001
#define IDC_NOTE 1002
#define IDC_NAME 1003
#define IDR_TESTMENU 2000
#define ID_FIRST 2001
#define ID_SECOND 2002
#define ID_THIRD 2003
