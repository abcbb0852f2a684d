// Watches the COM task allocator while it lives (IMallocSpy): which blocks
// were made and freed, and it can make allocations fail.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <set>
#include <vector>

namespace tarnix::test {

class TaskMemorySpy : public IMallocSpy {
public:
    TaskMemorySpy();
    ~TaskMemorySpy();
    TaskMemorySpy(const TaskMemorySpy&) = delete;
    TaskMemorySpy& operator=(const TaskMemorySpy&) = delete;

    bool WasFreed(const void* block) const { return freed.count(block) != 0; }
    bool WasAllocated(const void* block) const { return allocated.count(block) != 0; }
    // The next `count` allocations fail.
    void FailAllocations(int count) { failures = count; }

    // Every block made and every block freed while the spy watched (a freed
    // address may be made again).
    std::set<const void*> allocated;
    std::set<const void*> freed;
    std::vector<SIZE_T> sizes;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override;
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override;
    void* STDMETHODCALLTYPE PreFree(void* pRequest, WINBOOL fSpyed) override;
    void STDMETHODCALLTYPE PostFree(WINBOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void*, SIZE_T cbRequest, void** ppNewRequest, WINBOOL) override;
    void* STDMETHODCALLTYPE PostRealloc(void* pActual, WINBOOL) override { return pActual; }
    void* STDMETHODCALLTYPE PreGetSize(void* pRequest, WINBOOL) override { return pRequest; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, WINBOOL) override { return cbActual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* pRequest, WINBOOL) override { return pRequest; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, WINBOOL, int fActual) override { return fActual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    int failures = 0;
    bool failing = false;
};

// Size of a task-allocator block, through IMalloc::GetSize.
SIZE_T TaskBlockSize(void* block);

} // namespace tarnix::test
