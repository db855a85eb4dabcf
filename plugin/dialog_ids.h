#pragma once
// Ids of the configuration dialog's resource and controls, shared by the resource script and
// the dialog procedure. Plain macros, because the resource compiler reads this file too.

#define IDD_TOBBLE_CONFIG 101

#define IDC_SIZE_SMALL 1000
#define IDC_SIZE_MEDIUM 1001
#define IDC_SIZE_LARGE 1002
#define IDC_RED_SLIDER 1003
#define IDC_GREEN_SLIDER 1004
#define IDC_BLUE_SLIDER 1005
#define IDC_MODEL_COMBO 1006
#define IDC_MOUTH_SLIDER 1007
