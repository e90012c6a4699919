/*
 * Ties each command code to its request and reply record types through specializations of
 * CommandRecords, with NoRecord as the default for every code not listed. CommandOf finds a code's
 * entry in CommandTable at compile time, WireSize turns a record type into its byte count, and
 * RecordsMatchTable compares both counts with that entry. AllRecordsMatchTable expands over every
 * index of CommandTable, so each entry is checked, including those without a specialization, which
 * must then send and receive no record. The final static_assert turns any mismatch into a build
 * error wherever this header is included.
 */
#pragma once
// Which record type travels with each command, checked against the command table when this compiles:
// a record whose layout changes without its command (or the other way round) does not build.
#include "net/CommandTable.h"
#include "net/Records.h"

#include <cstddef>
#include <utility>

// A command without a request record, or without a reply record.
struct NoRecord
{
};

// The record a command sends and the one each of its replies carries.
template <qint16 Code> struct CommandRecords
{
    using Request = NoRecord;
    using Reply = NoRecord;
};

// Each use writes one full specialization; naming a code twice is a redefinition error, and the
// semicolon after each use closes the struct.
#define VELK_COMMAND_RECORDS(code, request, reply)                                                                     \
    template <> struct CommandRecords<code>                                                                            \
    {                                                                                                                  \
        using Request = request;                                                                                       \
        using Reply = reply;                                                                                           \
    }

// The checks below hold sizeof(STLoginRequest) to 30 and sizeof(STLoginReply) to 28, the table's
// sizes for this command; LoginReply counts as a reply with records.
VELK_COMMAND_RECORDS(CmdLogin, STLoginRequest, STLoginReply);
VELK_COMMAND_RECORDS(CmdQueryStationInfo, NoRecord, STStationInfo);
VELK_COMMAND_RECORDS(CmdUpdateStationInfo, STStationInfo, NoRecord);
VELK_COMMAND_RECORDS(CmdListUsers, NoRecord, STLoginUser);
VELK_COMMAND_RECORDS(CmdAddUser, STLoginUser, NoRecord);
VELK_COMMAND_RECORDS(CmdUpdateUser, STLoginUser, NoRecord);
VELK_COMMAND_RECORDS(CmdDownloadGps, NoRecord, STGpsRealtimeData);
VELK_COMMAND_RECORDS(CmdUpdateTank, STTankInfoUpdate, NoRecord);
VELK_COMMAND_RECORDS(CmdDayProduction, NoRecord, STStatisticsOfDay);
VELK_COMMAND_RECORDS(CmdMonthProduction, NoRecord, STStatisticsOfMonth);
VELK_COMMAND_RECORDS(CmdReportWarning, STWarnMessageServer, NoRecord);
VELK_COMMAND_RECORDS(CmdQueryWarnings, NoRecord, STWarnMessageServer);
VELK_COMMAND_RECORDS(CmdLogOperation, STOperationLog, NoRecord);
VELK_COMMAND_RECORDS(CmdQueryOperations, NoRecord, STOperationLogItem);
VELK_COMMAND_RECORDS(CmdWeightChanges, NoRecord, STWeightSample);
VELK_COMMAND_RECORDS(CmdWeightRealtime, NoRecord, STWeightSample);
VELK_COMMAND_RECORDS(CmdDownloadSites, NoRecord, SiteRecord);
VELK_COMMAND_RECORDS(CmdCreateSite, SiteRecord, NoRecord);
VELK_COMMAND_RECORDS(CmdUpdateSite, SiteRecord, NoRecord);
VELK_COMMAND_RECORDS(CmdDownloadTanks, NoRecord, STTankInfo);
VELK_COMMAND_RECORDS(CmdSiteStatistics, NoRecord, STStatisticsOfConstruction);
VELK_COMMAND_RECORDS(CmdYearStatistics, NoRecord, STStatisticsOfYear);
VELK_COMMAND_RECORDS(CmdTankStatistics, NoRecord, STStatisticsOfTank);
VELK_COMMAND_RECORDS(CmdQueryRoles, NoRecord, STRoleManage);
VELK_COMMAND_RECORDS(CmdSaveRole, STRoleManage, NoRecord);
VELK_COMMAND_RECORDS(CmdLogTankMove, STTankMoveLog, NoRecord);
VELK_COMMAND_RECORDS(CmdQueryTankMoves, STTankMoveQuery, STGetTankMoveData);
// Shares STGpsRealtimeData with CmdDownloadGps; both table entries give 64 bytes, so the one type
// passes both checks.
VELK_COMMAND_RECORDS(CmdQueryGps, NoRecord, STGpsRealtimeData);

#undef VELK_COMMAND_RECORDS

namespace command_detail {
// A plain loop is usable in constant evaluation; it returns -1 for a code absent from the table.
constexpr int CommandIndex(qint32 code)
{
    for (size_t i = 0; i < CommandTable.size(); ++i) {
        if (CommandTable[i].code == code)
            return int(i);
    }
    return -1;
}
} // namespace command_detail

// The table's entry of a command, found while compiling.
template <qint16 Code> constexpr CommandInfo CommandOf()
{
    // Held in a constexpr local so the static_assert can test it, which stops the build before the
    // -1 could be used as an index.
    constexpr int index = command_detail::CommandIndex(Code);
    static_assert(index >= 0, "not a command of the table");
    return CommandTable[size_t(index)];
}

// An unspecialized code yields NoRecord on both sides.
template <qint16 Code> using RequestRecordOf = typename CommandRecords<Code>::Request;
template <qint16 Code> using ReplyRecordOf = typename CommandRecords<Code>::Reply;

namespace command_detail {
template <typename T> constexpr int WireSize()
{
    // NoRecord is empty, yet sizeof of an empty struct is 1, so it is mapped to 0 explicitly.
    if constexpr (std::is_same_v<T, NoRecord>)
        return 0;
    else
        return int(sizeof(T));
}

// Marker, Text, Int32 and None replies carry no record type, so a command with one of them must
// name NoRecord as its reply.
constexpr bool RepliesWithRecords(ReplyShape shape)
{
    return shape == ReplyShape::Record || shape == ReplyShape::CountedList || shape == ReplyShape::PresetList ||
           shape == ReplyShape::LoginReply || shape == ReplyShape::SampleBlock;
}

// True when any request field is Record, e.g. CmdUpdateStationInfo (StationId10, Record).
constexpr bool SendsRecord(const CommandInfo &c)
{
    for (WireField f : c.request) {
        if (f == WireField::Record)
            return true;
    }
    return false;
}

// Every command that carries a record names its type, and the type's size is the table's size; a
// command without one names none.
template <qint16 Code> constexpr bool RecordsMatchTable()
{
    constexpr CommandInfo c = CommandOf<Code>();
    constexpr int request = WireSize<RequestRecordOf<Code>>();
    constexpr int reply = WireSize<ReplyRecordOf<Code>>();
    // E.g. CmdAddUser: it sends a Record, so sizeof(STLoginUser) must be 176; its reply is a
    // Marker, so its reply type must be NoRecord (0).
    constexpr bool requestOk = SendsRecord(c) ? request == c.requestRecordSize : request == 0;
    constexpr bool replyOk = RepliesWithRecords(c.reply) ? reply == c.replySize : reply == 0;
    static_assert(requestOk, "request record size differs from the command table");
    static_assert(replyOk, "reply record size differs from the command table");
    return requestOk && replyOk;
}

template <std::size_t... I> constexpr bool AllRecordsMatchTable(std::index_sequence<I...>)
{
    // The fold names every RecordsMatchTable instantiation, so each entry's static_asserts are
    // checked even after one of them fails.
    return (RecordsMatchTable<CommandTable[I].code>() && ...);
}
static_assert(AllRecordsMatchTable(std::make_index_sequence<CommandTable.size()>{}));
} // namespace command_detail
