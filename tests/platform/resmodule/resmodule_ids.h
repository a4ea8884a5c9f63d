#pragma once
// Ids of the test module's resources, shared by its description and the tests.
#define IDS_HELLO 100
#define IDS_UMLAUT 101
#define IDS_LINES 102
#define IDI_APP 200
#define IDR_TOOLBAR_MAIN 300
#define IDR_TOOLBAR_NOBITMAP 301
#define ID_CMD_FIRST 4001
#define ID_CMD_SECOND 4002
#define ID_CMD_THIRD 4003
#define ID_CMD_NOIMAGE 4004
#define IDR_MENU 500
#define ID_MENU_OPEN 501
#define ID_MENU_QUIT 502
#define IDC_LIST 601
#define IDC_OK 602
