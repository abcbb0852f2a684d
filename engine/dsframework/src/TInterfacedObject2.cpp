/*
 * Supplies what COM objects here share: the reference count, identity queries, destruction and a
 * count of live objects. The last Release goes through Destroy, which calls BeforeDestruction and
 * then deletes. A private IID leads from an interface pointer back to the C++ object, and
 * ImplementingObject wraps that query.
 */
#include "TInterfacedObject2.h"

#include "ComGuard.h"

namespace tarnix {

// {6B1D1A4E-3C1F-4E47-9D6A-2F0B7C5E8A91}
const IID IID_ImplementingObject = {0x6b1d1a4e, 0x3c1f, 0x4e47, {0x9d, 0x6a, 0x2f, 0x0b, 0x7c, 0x5e, 0x8a, 0x91}};

std::atomic<long> TInterfacedObject2::FLiveObjects{0};

TInterfacedObject2::TInterfacedObject2() noexcept
{
    ++FLiveObjects;
}

TInterfacedObject2::~TInterfacedObject2()
{
    --FLiveObjects;
}

long TInterfacedObject2::LiveObjects() noexcept
{
    return FLiveObjects.load();
}

// The caller must already have cast to the requested interface, since an object with several bases
// has a different address for each.
HRESULT TInterfacedObject2::Found(IUnknown* iface, void** object)
{
    *object = iface;
    iface->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TInterfacedObject2::QueryInterface(REFIID iid, void** object)
{
    return ComGuard([&] {
        Required(object);
        if (IsEqualIID(iid, IID_ImplementingObject)) {
            // The object itself, with a reference like every interface.
            *object = this;
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IUnknown))
            return Found(Unknown(), object);
        *object = nullptr;
        return E_NOINTERFACE;
    });
}

ULONG STDMETHODCALLTYPE TInterfacedObject2::AddRef()
{
    return static_cast<ULONG>(++RefCount);
}

ULONG STDMETHODCALLTYPE TInterfacedObject2::Release()
{
    // The result stays in a local because RefCount is gone once Destroy has run.
    LONG count = --RefCount;
    if (count == 0)
        Destroy(this);
    return static_cast<ULONG>(count);
}

void TInterfacedObject2::Destroy(TInterfacedObject2* object) noexcept
{
    // Runs before delete, while the derived parts of the object still exist.
    object->BeforeDestruction();
    delete object;
}

TInterfacedObject2* ImplementingObject(IUnknown* unknown) noexcept
{
    if (!unknown)
        return nullptr;
    void* object = nullptr;
    // An object of another implementation does not know this IID, so its refusal becomes a null
    // result.
    if (unknown->QueryInterface(IID_ImplementingObject, &object) != S_OK || !object)
        return nullptr;
    // The query's reference goes back at once: the caller's own reference
    // on `unknown` keeps the object alive.
    auto* found = static_cast<TInterfacedObject2*>(object);
    found->Release();
    return found;
}

} // namespace tarnix
