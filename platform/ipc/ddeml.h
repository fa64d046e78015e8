// Dynamic data exchange between programs: instances, string handles, name
// services, conversations and their transactions (connect, execute,
// request, poke, advise), with the call-back model and the numbers programs
// written for it expect.
//
// A server registers a service name; a client connects to a service with a
// topic and gets a conversation, on which it runs transactions. The server's
// call-back decides each transaction: it answers a connect, carries out an
// execute, hands out data for a request, takes a poke, starts and stops an
// advise link. Once a link stands, the server's DdePostAdvise asks its own
// call-back for fresh data of the item (XTYP_ADVREQ) and delivers it to the
// client's call-back (XTYP_ADVDATA).
//
// Between processes the conversation runs over a Unix domain socket (see
// ddesocket.h); within one process the client's transactions call the
// server's handling directly. Both roads run the same handling, so a server
// answers alike whoever asks.
//
// What always holds:
//   1. One user-interface thread: every call and every call-back runs on it.
//      A server handles its connections in the window system's loops (its
//      sockets are wait sources); nothing is handled between calls of a
//      program that runs no loop.
//   2. String handles name texts of at most 255 characters in a process-wide
//      table that ignores letter case (Windows-1252): two handles of "kunden"
//      and "Kunden" are equal, and DdeQueryString answers the text as it was
//      first made. Each DdeCreateStringHandle takes one reference, each
//      DdeFreeStringHandle drops one; a text leaves the table with its last
//      reference, and its handle value is never given out again. A handle
//      that a call-back receives is valid during the call-back; the
//      conversation keeps its topic and service handles while it lives.
//   3. Data handles belong to the instance that made them. A handle that a
//      server's call-back answers is freed by the layer once its bytes are
//      sent; a handle that DdeClientTransaction answers (a request) belongs
//      to the caller, who frees it with DdeFreeDataHandle. DdeUninitialize
//      frees every handle, conversation and name of the instance.
//   4. An instance made with CBF_FAIL_POKES refuses pokes before its
//      call-back sees them; the client's poke fails with
//      DMLERR_NOTPROCESSED.
//   5. An advise start makes the link when the call-back answers non-zero
//      (one link per item and format: a second start keeps the one link);
//      an advise stop removes the link (if there is one) whatever the
//      call-back answers, and the client gets the call-back's answer.
//   6. A failing call records its error in the instance (DdeGetLastError
//      answers the last one and clears it); a call with an unknown instance
//      answers failure and records nothing.
//   7. A client transaction waits for its answer at most the time-out it
//      is given (poke 5 s, the others 30 s in our callers), only on its own
//      conversation's socket; advise data that arrive meanwhile go to the
//      client's call-back first. A server that is gone ends the
//      conversation: the transaction fails with DMLERR_SERVER_DIED (a
//      time-out with the transaction's own time-out error). A server whose
//      call-back ends the conversation while serving a transaction (a
//      command that closes its own window) still answers it first: the
//      client has the call-back's answer, then the end.
//   8. An execute from another process is answered by its outcome. Its
//      call-back may wait (a dialog waits for its user, a loop for its next
//      event); at such a wait a failure the program noted so far
//      (win::NoteFailure: a box that shows it comes) refuses it there and
//      then (DMLERR_NOTPROCESSED); a box that only tells (win::TellingBox:
//      a count, a notice) keeps its answer's place until the call-back
//      returns (its client waits for it, within its time-out), then it is
//      acknowledged, or refused when the call-back refused or a failure
//      was noted meanwhile; any other wait (a question,
//      a dialog, a loop) acknowledges it, and the call-back's own answer,
//      when it comes, goes nowhere. An execute that noted a failure while
//      it ran is refused whatever its call-back answers. What the server
//      sends on the conversation while an answer keeps its place waits
//      behind it, so a client has its answers in the order it asked. A wait
//      serves the next transactions of the same conversation and of every
//      other one, as any loop does (rule 1), but for rule 10. Within the
//      process the client's call is the server's own stack: it has the
//      answer when the call-back returns.
//   9. A server never waits for one client. Its answers and advise data
//      wait in the conversation's queue for the client to take them (see
//      ddesocket.h, rule 4), in the order they were given; a client that
//      leaves too much unread is cut off and its conversation ends, while
//      the other conversations and the windows go on. One turn of the loop
//      serves a few frames of each client that sent some (ddesocket.h,
//      rule 6),
//      so a client that floods holds no other up for longer than its own
//      share; between two of a client's pipelined requests every other
//      client that is ready, and the user, have their turn. A conversation that ends keeps its socket until what waits
//      for the client is written, kDdeClosingMs at most. The connections
//      and the frames being received are limited (ddesocket.h, rule 7): a
//      connect beyond them is answered busy; a connect that names another
//      service than the server's is refused. What a client sent before it
//      closed its end is served in order as if it had stayed, only the
//      answers going nowhere, but for its requests: once the client has
//      gone (its connection closed, not only its sending side), they are
//      not run.
//  10. While an execute from another process shows a box that tells or a
//      failure (rule 8), every transaction of every conversation is
//      answered busy (DMLERR_BUSY) and not served, so boxes never nest: a
//      client that keeps sending commands that show boxes meets one box,
//      not one box for each. A failure noted after the execute's last wait
//      shows in a box that comes later (a posted notice); the busy time
//      then lasts until the loop waits again with no more modal loops open
//      than the execute left. A question or dialog of a command keeps
//      serving the others; a failure of a command served inside it (another
//      client's, or the user's in its dialog) is that command's, busy while
//      its box shows and no longer. Commands nest inside others' questions
//      kMaxDdeExecuteDepth deep at most; one more is answered busy.
//  11. A request from another process runs to its end and is answered by
//      its whole value (or refused); nothing cuts it short, and nothing is
//      served inside it. At each wait in it (a box of its expression: its
//      answer's place is held, the client told so) every transaction is
//      answered busy. At the looks a run takes for the user's break
//      (DdeServeAtBreak), the other conversations' transactions wait for
//      their turn after it, until the run (a request's, a command's, or
//      the user's own) has gone on for kDdeHoldMs: from then on they are
//      answered busy there, and a new client's connect is told busy, so
//      that no client gives up on a transaction that is carried out later.
//      So one box at a time shows and a client has its answers in the
//      order it asked.
//  12. A client whose answer the server holds (PENDING: a box of the
//      command waits for its user) waits for it beyond its time-out, until
//      the answer comes or the server ends.
#pragma once

#include <cstdint>

#include "platform/clipboard.h"
#include "platform/win/winuser.h"

namespace win {

struct DdeStringTag;
struct DdeConvTag;
struct DdeDataTag;
using HSZ = Handle<DdeStringTag>;
using HCONV = Handle<DdeConvTag>;
using HDDEDATA = Handle<DdeDataTag>;

// Transaction types.
constexpr UINT XTYP_ERROR = 0x8002;
constexpr UINT XTYP_ADVDATA = 0x4010;
constexpr UINT XTYP_ADVREQ = 0x2022;
constexpr UINT XTYP_ADVSTART = 0x1030;
constexpr UINT XTYP_ADVSTOP = 0x8040;
constexpr UINT XTYP_EXECUTE = 0x4050;
constexpr UINT XTYP_CONNECT = 0x1062;
constexpr UINT XTYP_CONNECT_CONFIRM = 0x8072;
constexpr UINT XTYP_POKE = 0x4090;
constexpr UINT XTYP_REQUEST = 0x20B0;
constexpr UINT XTYP_DISCONNECT = 0x80C2;
constexpr UINT XTYP_WILDCONNECT = 0x20E2;

// Answers of execute, poke, advise start and advise data.
constexpr UINT DDE_FACK = 0x8000;
constexpr UINT DDE_FNOTPROCESSED = 0;

// DdeInitialize flags.
constexpr DWORD APPCLASS_STANDARD = 0;
constexpr DWORD CBF_FAIL_POKES = 0x00010000;

// DdeNameService commands.
constexpr UINT DNS_REGISTER = 1;
constexpr UINT DNS_UNREGISTER = 2;

// Code page of texts: Windows-1252.
constexpr int CP_WINANSI = 1004;
// CF_TEXT is the clipboard's.

// Errors.
constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_ADVACKTIMEOUT = 0x4000;
constexpr UINT DMLERR_BUSY = 0x4001;
constexpr UINT DMLERR_DATAACKTIMEOUT = 0x4002;
constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr UINT DMLERR_DLL_USAGE = 0x4004;
constexpr UINT DMLERR_EXECACKTIMEOUT = 0x4005;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_LOW_MEMORY = 0x4007;
constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;
constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr UINT DMLERR_POKEACKTIMEOUT = 0x400B;
constexpr UINT DMLERR_POSTMSG_FAILED = 0x400C;
constexpr UINT DMLERR_REENTRANCY = 0x400D;
constexpr UINT DMLERR_SERVER_DIED = 0x400E;
constexpr UINT DMLERR_SYS_ERROR = 0x400F;
constexpr UINT DMLERR_UNADVACKTIMEOUT = 0x4010;
constexpr UINT DMLERR_UNFOUND_QUEUE_ID = 0x4011;

// The longest text a string handle holds.
constexpr DWORD kDdeMaxString = 255;

// Called for every transaction: (type, format, conversation, hsz1, hsz2,
// data, data1, data2). XTYP_CONNECT: hsz1 topic, hsz2 service; the other
// server transactions: hsz1 topic, hsz2 item; XTYP_ADVDATA at the client:
// hsz1 topic, hsz2 item, data the new value.
using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 uintptr_t data1, uintptr_t data2);

// DMLERR_NO_ERROR and the new instance in *inst, or the error.
UINT DdeInitialize(DWORD* inst, PFNCALLBACK callback, DWORD flags, DWORD reserved);
bool DdeUninitialize(DWORD inst);
// The last error of the instance, cleared by the call.
UINT DdeGetLastError(DWORD inst);

// Null for an unknown instance, a null text or one longer than kDdeMaxString.
HSZ DdeCreateStringHandle(DWORD inst, const char* text, int codePage);
bool DdeFreeStringHandle(DWORD inst, HSZ hsz);
// Takes one more reference.
bool DdeKeepStringHandle(DWORD inst, HSZ hsz);
// Copies the text (at most size - 1 characters and a NUL) and answers its
// length; a null buffer answers the length alone; 0 for an unknown handle.
DWORD DdeQueryString(DWORD inst, HSZ hsz, char* buffer, DWORD size, int codePage);
// -1, 0 or 1 by the texts, letter case ignored.
int DdeCmpStringHandles(HSZ a, HSZ b);

// DNS_REGISTER makes the service reachable (its endpoint appears);
// DNS_UNREGISTER removes it (a null name: all names of the instance).
// Non-null on success.
HDDEDATA DdeNameService(DWORD inst, HSZ service, HSZ reserved, UINT command);

// Null when no server of the service answers the topic (the error then is
// DMLERR_NO_CONV_ESTABLISHED). context must be null.
HCONV DdeConnect(DWORD inst, HSZ service, HSZ topic, const void* context);
bool DdeDisconnect(HCONV conv);

// Runs a transaction of type XTYP_EXECUTE, XTYP_REQUEST, XTYP_POKE,
// XTYP_ADVSTART or XTYP_ADVSTOP (an advise type may carry a flag in its
// low bits only as the types above define them). Answers a data handle for
// a request, a non-null handle for the others when the server took the
// transaction, null when it did not or the wait ran out; *result (when
// given) gets DDE_FACK or 0.
HDDEDATA DdeClientTransaction(const uint8_t* data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result);

// A data handle holding a copy of size bytes from source + offset.
HDDEDATA DdeCreateDataHandle(DWORD inst, const uint8_t* source, DWORD size, DWORD offset, HSZ item,
                             UINT format, UINT command);
// Copies at most size bytes from offset into buffer and answers how many;
// a null buffer answers the size of the data.
DWORD DdeGetData(HDDEDATA data, uint8_t* buffer, DWORD size, DWORD offset);
// The bytes of the handle and their count; valid until the handle is freed.
uint8_t* DdeAccessData(HDDEDATA data, DWORD* size);
bool DdeUnaccessData(HDDEDATA data);
bool DdeFreeDataHandle(HDDEDATA data);

// Rule 10's depth.
constexpr size_t kMaxDdeExecuteDepth = 64;

// At a look of a run for the user's break (rule 11): once the run has gone
// on for kDdeHoldMs (a transaction's from its start, the user's own from
// its first look), answers the transactions the other conversations have
// sent busy, without serving them, and tells new connects busy; anything
// else they sent (an end) waits for the loop. Before that, nothing: what
// they sent waits for its turn.
void DdeServeAtBreak();

// Asks the instance's call-back for fresh data (XTYP_ADVREQ) of every advise
// link on the topic and item and delivers it to the linked clients.
bool DdePostAdvise(DWORD inst, HSZ topic, HSZ item);

}  // namespace win
