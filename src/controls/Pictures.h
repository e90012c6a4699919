#pragma once
// The program's picture sets, as the windows hand them to the drawn controls.
#include "controls/T360Button.h"

// Tank and tree pictures 0-23 (the tree icon indexes), then 24 locked and 25 unlocked key pad.
TImageList TankImageList(int size);
// The eight left toolbar icons and, at 8, the badge background (32 x 32).
TImageList ToolbarImageList();
// The title bar picture buttons: 0 exit, 1 web site, 2 map, 3 debug, 4 tool window, 5 up to date, 6 new version.
TImageList MainBarImageList();
// Alarm kind pictures, index = kind - 3 (48 x 48).
TImageList KindImageList();
