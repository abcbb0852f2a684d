#include "FaultGuard.h"

#include <cstdio>

namespace {

// Our registration on the thread's SEH chain. The first two fields are the
// system's EXCEPTION_REGISTRATION_RECORD; the handler finds the rest through
// the frame pointer it is given.
struct GuardRecord {
    GuardRecord* Next;
    void* Handler;
    DWORD SavedEbp;  // the guard's frame, restored on recovery
    tarnix::FaultInfo* Info;
};

bool IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
        return true;
    default:
        // Breakpoints, C++ exceptions of other runtimes and stack overflows
        // (whose guard page is gone) are not ours to swallow.
        return false;
    }
}

} // namespace

extern "C" {

void tarnix_guard_recover();
int tarnix_guarded_call(void (*fn)(void*), void* context, tarnix::FaultInfo* info);

EXCEPTION_DISPOSITION __cdecl tarnix_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                   void* /*dispatcher*/)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    if (!IsFault(record->ExceptionCode))
        return ExceptionContinueSearch;

    auto* guard = static_cast<GuardRecord*>(frame);
    if (guard->Info) {
        guard->Info->Code = record->ExceptionCode;
        guard->Info->Address = record->ExceptionAddress;
        if (record->NumberParameters >= 2) {
            guard->Info->AccessType = record->ExceptionInformation[0];
            guard->Info->AccessAddress = record->ExceptionInformation[1];
        }
    }
    // Let the handlers registered inside the plug-in clean up, as for any
    // exception that leaves their frames; afterwards our record is the head
    // of the chain again.
    RtlUnwind(frame, nullptr, record, nullptr);

    // Resume in the guard with its own frame: the stack pointer at our
    // record, the frame pointer of tarnix_guarded_call.
    context->Esp = reinterpret_cast<DWORD>(frame);
    context->Ebp = guard->SavedEbp;
    context->Eip = reinterpret_cast<DWORD>(&tarnix_guard_recover);
    return ExceptionContinueExecution;
}

} // extern "C"

// int tarnix_guarded_call(fn, context, info): 1 when fn returned, 0 after a
// caught fault.
asm(R"(
    .text
    .globl _tarnix_guarded_call
    .globl _tarnix_guard_recover
_tarnix_guarded_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl 16(%ebp)                 # GuardRecord.Info
    pushl %ebp                     # GuardRecord.SavedEbp
    pushl $_tarnix_guard_handler   # GuardRecord.Handler
    pushl %fs:0                    # GuardRecord.Next
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    movl $1, %eax
1:
    movl (%esp), %ecx              # unlink our record
    movl %ecx, %fs:0
    addl $16, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
_tarnix_guard_recover:
    xorl %eax, %eax
    jmp 1b
)");

namespace tarnix {

bool CallGuarded(void (*fn)(void*), void* context, FaultInfo* info)
{
    return tarnix_guarded_call(fn, context, info) != 0;
}

std::wstring FaultMessage(const FaultInfo& info)
{
    wchar_t text[160];
    if (info.Code == EXCEPTION_ACCESS_VIOLATION) {
        const wchar_t* kind = info.AccessType == 1 ? L"Write" : info.AccessType == 8 ? L"Execute" : L"Read";
        swprintf(text, 160, L"Access violation at address %08lX. %ls of address %08lX",
                 static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(info.Address)), kind,
                 static_cast<unsigned long>(info.AccessAddress));
    } else {
        swprintf(text, 160, L"Exception %08lX at address %08lX", static_cast<unsigned long>(info.Code),
                 static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(info.Address)));
    }
    return text;
}

} // namespace tarnix
