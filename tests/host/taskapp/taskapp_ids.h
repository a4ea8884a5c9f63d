#pragma once
// Ids of the test app's resources and commands, shared by its description, its code and
// the tests.
#define IDR_TOOLS 700
#define IDR_MORE 701
#define IDI_TASKAPP 710
#define ID_MEASURE 7001
#define ID_CALIBRATE 7002
#define ID_REPORT 7003
#define ID_EXPLODE 7004
