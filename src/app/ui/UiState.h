#pragma once
// What the main window remembers of its own layout between its parts during a run.
struct TUiState
{
    int MapLevel = 19;        // zoom of a map centred on a tank
    int LeftPanelWidth = 249; // the tree panel
};

TUiState &UiState();
