#pragma once
// Ids of ScanStats: its toolbar resource and the command id of its task, which the
// toolbar's button carries.
#define IDR_SCANSTATS_TOOLBAR 300
#define ID_SCANSTATS_COUNT 7301
