/*
 * Sits between COM and its task allocator from construction to destruction. PreAlloc decides
 * whether an allocation fails and leaves that in `failing` for PostAlloc, which records the blocks
 * that were made.
 */
#include "TaskMemorySpy.h"

#include <gtest/gtest.h>

namespace tarnix::test {

namespace {

// PreAlloc's answer that makes a non-empty allocation fail.
constexpr SIZE_T FailAllocation = 0;

} // namespace

TaskMemorySpy::TaskMemorySpy()
{
    // COM takes one spy per process, so a second one alive at the same time fails the test here.
    EXPECT_EQ(CoRegisterMallocSpy(this), S_OK);
}

TaskMemorySpy::~TaskMemorySpy()
{
    CoRevokeMallocSpy();
}

HRESULT STDMETHODCALLTYPE TaskMemorySpy::QueryInterface(REFIID iid, void** object)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
        *object = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

SIZE_T STDMETHODCALLTYPE TaskMemorySpy::PreAlloc(SIZE_T cbRequest)
{
    // After FailAllocations(2) two requests fail (2 to 1 to 0) and the third passes; failed ones
    // are missing from `sizes`.
    failing = failures > 0;
    if (failing) {
        --failures;
        return FailAllocation;
    }
    sizes.push_back(cbRequest);
    return cbRequest;
}

void* STDMETHODCALLTYPE TaskMemorySpy::PostAlloc(void* pActual)
{
    if (pActual && !failing)
        allocated.insert(pActual);
    return pActual;
}

void* STDMETHODCALLTYPE TaskMemorySpy::PreFree(void* pRequest, WINBOOL)
{
    if (pRequest)
        freed.insert(pRequest);
    return pRequest;
}

SIZE_T STDMETHODCALLTYPE TaskMemorySpy::PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, WINBOOL)
{
    *ppNewRequest = pRequest;
    // A resize passes through unrecorded.
    return cbRequest;
}

SIZE_T TaskBlockSize(void* block)
{
    IMalloc* malloc = nullptr;
    if (FAILED(CoGetMalloc(1, &malloc)))
        return 0;
    SIZE_T size = malloc->GetSize(block);
    malloc->Release();
    return size;
}

} // namespace tarnix::test
