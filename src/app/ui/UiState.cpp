/*
 * One process-wide state, created on first call and shared by every caller.
 */
#include "app/ui/UiState.h"

TUiState &UiState()
{
    static TUiState state;
    return state;
}
