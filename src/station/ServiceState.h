#pragma once
// The service state code a tank record carries. Other values occur; each reader gives them its own
// default text.
#include <QtGlobal>

enum class TServiceState : qint32 { Normal = 1, Shortage = 3, Fault = 4, Arrears = 5, Disabled = 6 };

constexpr TServiceState ServiceStateOf(qint32 stateCode)
{
    return TServiceState(stateCode);
}
