#pragma once
// Every command the client issues on the server port: what follows the 2-byte code, what comes back.
// Requests have no header or length; both sides must agree on these shapes field by field.
#include <QtGlobal>
#include <array>

enum CommandCode : qint16 {
    CmdLogin = 9811,
    CmdQueryStationInfo = 9813,
    CmdUpdateStationInfo = 9814,
    CmdUserCount = 9815,
    CmdListUsers = 9816,
    CmdAddUser = 9817,
    CmdDeleteUser = 9818,
    CmdUpdateUser = 9819,
    CmdDeleteSite = 9822,
    CmdStationSize = 9824,
    CmdDownloadGps = 9825,
    CmdUpdateTank = 9827,
    CmdMoveTank = 9828,
    CmdDayProduction = 9829,
    CmdMonthProduction = 9830,
    CmdReportWarning = 9831,
    CmdQueryWarnings = 9832,
    CmdCountWarnings = 9833,
    CmdLogOperation = 9834,
    CmdQueryOperations = 9835,
    CmdWeightChanges = 9836,
    CmdReplaceInstrument = 9837,
    CmdWeightRealtime = 9838,
    CmdDownloadSites = 9840,
    CmdCreateSite = 9841,
    CmdUpdateSite = 9842,
    CmdDownloadTanks = 9843,
    CmdSiteStatistics = 9844,
    CmdYearStatistics = 9845,
    CmdTankStatistics = 9846,
    CmdHeartbeat = 9847,
    CmdLogout = 9848,
    CmdStationName = 9849,
    CmdQueryRoles = 9850,
    CmdSaveRole = 9851,
    CmdRoleUsable = 9852,
    CmdServerTime = 9853,
    CmdLogTankMove = 9854,
    CmdQueryTankMoves = 9855,
    CmdQueryGps = 9856,
};

// One request field after the code, each sent with its own write.
enum class WireField : quint8 {
    None,
    StationId10,      // logged-in station ID in a 10-byte field
    StationIdBare,    // its characters only (5 for a station ID)
    StationIdBareNul, // its characters and one zero byte
    GpsId10,
    GpsIdBare,
    Int32,
    Float64,
    Record, // CommandInfo::requestRecordSize bytes
};

enum class ReplyShape : quint8 {
    None,
    Int32,
    Marker,      // 2 bytes
    Text,        // replySize bytes of text
    Record,      // one replySize-byte record
    CountedList, // int32 count, then count records of replySize bytes
    PresetList,  // n records of replySize bytes, n known from an earlier reply (9815)
    LoginReply,  // text[10], text[10], int32, int32
    SampleBlock, // int32 count, then count x replySize bytes in one receive
};

enum class AckKind : quint8 {
    None,
    LowerOk, // "ok"
    UpperOk, // "OK"
};

struct CommandInfo
{
    qint16 code;
    std::array<WireField, 5> request;
    int requestRecordSize; // for WireField::Record; 30 for the login block
    ReplyShape reply;
    int replySize; // record, text or marker size
    AckKind ack;   // per-record acknowledgement of lists
    bool limited;  // counted list with a count limit
    qint32 minCount;
    qint32 maxCount;
    AckKind marker; // which marker means success for ReplyShape::Marker; None = not interpreted
};

namespace command_detail {
using F = WireField;
using R = ReplyShape;
using A = AckKind;
constexpr std::array<F, 5> Req(F a = F::None, F b = F::None, F c = F::None, F d = F::None, F e = F::None)
{
    return {a, b, c, d, e};
}
} // namespace command_detail

inline constexpr auto CommandTable = [] {
    using namespace command_detail;
    return std::array<CommandInfo, 40>{{
        {CmdLogin, Req(F::Record), 30, R::LoginReply, 28, A::None, false, 0, 0, A::None},
        {CmdQueryStationInfo, Req(F::StationId10), 0, R::Record, 256, A::None, false, 0, 0, A::None},
        {CmdUpdateStationInfo, Req(F::StationId10, F::Record), 256, R::Marker, 2, A::None, false, 0, 0, A::LowerOk},
        {CmdUserCount, Req(F::StationId10), 0, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdListUsers, Req(F::StationId10), 0, R::PresetList, 176, A::None, false, 0, 0, A::None},
        {CmdAddUser, Req(F::Record), 176, R::Marker, 2, A::None, false, 0, 0, A::LowerOk},
        {CmdDeleteUser, Req(F::Int32), 0, R::Marker, 2, A::None, false, 0, 0, A::LowerOk},
        {CmdUpdateUser, Req(F::Record), 176, R::Marker, 2, A::None, false, 0, 0, A::LowerOk},
        {CmdDeleteSite, Req(F::Int32), 0, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdStationSize, Req(F::StationId10), 0, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdDownloadGps, Req(F::StationId10), 0, R::CountedList, 64, A::LowerOk, true, 0, 400, A::None},
        {CmdUpdateTank, Req(F::Record), 196, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdMoveTank, Req(F::Int32, F::Int32), 0, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdDayProduction, Req(F::Float64, F::StationId10), 0, R::Record, 204, A::None, false, 0, 0, A::None},
        {CmdMonthProduction, Req(F::Float64, F::StationIdBare), 0, R::Record, 100, A::None, false, 0, 0, A::None},
        {CmdReportWarning, Req(F::Record), 80, R::Marker, 2, A::None, false, 0, 0, A::LowerOk},
        {CmdQueryWarnings, Req(F::StationId10, F::Float64, F::Float64), 0, R::CountedList, 80, A::LowerOk, false, 0, 0,
         A::None},
        {CmdCountWarnings, Req(F::StationId10, F::Float64, F::Float64), 0, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdLogOperation, Req(F::Record), 156, R::None, 0, A::None, false, 0, 0, A::None},
        {CmdQueryOperations, Req(F::StationIdBareNul), 0, R::CountedList, 136, A::None, false, 0, 0, A::None},
        {CmdWeightChanges, Req(F::Int32, F::Float64, F::Float64, F::StationIdBare, F::GpsIdBare), 0, R::SampleBlock, 12,
         A::None, false, 0, 0, A::None},
        {CmdReplaceInstrument, Req(F::Int32, F::Int32), 0, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdWeightRealtime, Req(F::Int32, F::Float64, F::Float64, F::StationIdBare, F::GpsIdBare), 0, R::SampleBlock,
         12, A::None, false, 0, 0, A::None},
        {CmdDownloadSites, Req(F::StationId10), 0, R::CountedList, 176, A::LowerOk, true, 0, 300, A::None},
        {CmdCreateSite, Req(F::Record), 176, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdUpdateSite, Req(F::Record), 176, R::Int32, 4, A::None, false, 0, 0, A::None},
        {CmdDownloadTanks, Req(F::StationId10), 0, R::CountedList, 272, A::LowerOk, true, 0, 400, A::None},
        {CmdSiteStatistics, Req(F::StationIdBare, F::Float64, F::Float64), 0, R::CountedList, 32, A::None, false, 0, 0,
         A::None},
        {CmdYearStatistics, Req(F::StationIdBare, F::Int32, F::Int32), 0, R::CountedList, 20, A::None, false, 0, 0,
         A::None},
        {CmdTankStatistics, Req(F::StationIdBare, F::Float64, F::Float64), 0, R::CountedList, 88, A::UpperOk, false, 0,
         0, A::None},
        {CmdHeartbeat, Req(F::Int32), 0, R::Marker, 2, A::None, false, 0, 0, A::None},
        {CmdLogout, Req(F::Int32), 0, R::Marker, 2, A::None, false, 0, 0, A::None},
        {CmdStationName, Req(F::StationId10), 0, R::Text, 30, A::None, false, 0, 0, A::None},
        {CmdQueryRoles, Req(F::StationId10), 0, R::CountedList, 240, A::None, false, 0, 0, A::None},
        {CmdSaveRole, Req(F::Record), 240, R::None, 0, A::None, false, 0, 0, A::None},
        {CmdRoleUsable, Req(F::StationId10, F::Int32), 0, R::Marker, 2, A::None, false, 0, 0, A::UpperOk},
        {CmdServerTime, Req(), 0, R::Text, 25, A::None, false, 0, 0, A::None},
        {CmdLogTankMove, Req(F::Record), 80, R::None, 0, A::None, false, 0, 0, A::None},
        {CmdQueryTankMoves, Req(F::Record), 70, R::CountedList, 90, A::UpperOk, false, 0, 0, A::None},
        {CmdQueryGps, Req(F::GpsId10), 0, R::Record, 64, A::None, false, 0, 0, A::None},
    }};
}();

// nullptr for a code the client never sends.
constexpr const CommandInfo *FindCommand(qint32 code)
{
    for (const CommandInfo &c : CommandTable) {
        if (c.code == code)
            return &c;
    }
    return nullptr;
}

// Upper bound of the weight-curve buffer (records of 12 bytes).
inline constexpr int WeightSampleCapacity = 4096;

namespace command_detail {
constexpr bool CodesAscendingAndUnique()
{
    for (size_t i = 1; i < CommandTable.size(); ++i) {
        if (CommandTable[i - 1].code >= CommandTable[i].code)
            return false;
    }
    return true;
}
static_assert(CodesAscendingAndUnique());
static_assert(FindCommand(9840)->maxCount == 300 && FindCommand(9843)->maxCount == 400);
static_assert(FindCommand(9812) == nullptr);
} // namespace command_detail
