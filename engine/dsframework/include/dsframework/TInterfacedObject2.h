// The reference-counted base of every framework class.
//
// Interface routing: TInterfacedObject2 is the object's IUnknown, and every
// class that adds interfaces restates QueryInterface, AddRef and Release as
// one final overrider for all of its interfaces (see the macro below). All
// interfaces of an object therefore share one count and one answer to
// QueryInterface, and a subclass that overrides one of the three governs
// every interface of the object.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace tarnix {

// The framework's private identity query: asked for it, a framework object
// stores the TInterfacedObject2 itself (not an interface pointer) and, as
// for every interface it hands out, adds a reference, which the asker
// releases. Lets framework code find its own objects behind an interface
// pointer. No real interface uses this identifier.
extern const IID IID_ImplementingObject;

class TInterfacedObject2 : public IUnknown {
public:
    TInterfacedObject2(const TInterfacedObject2&) = delete;
    TInterfacedObject2& operator=(const TInterfacedObject2&) = delete;

    // Slots 0 to 2.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // The object's IUnknown: the same pointer for every interface of it.
    IUnknown* Unknown() noexcept { return static_cast<TInterfacedObject2*>(this); }

    // Runs BeforeDestruction, then destroys the object. Release calls this
    // when the count reaches 0; a filter calls it for its pins.
    static void Destroy(TInterfacedObject2* object) noexcept;

    // Framework objects alive in this process (made and not yet destroyed),
    // for the tests that prove nothing leaks.
    static long LiveObjects() noexcept;

protected:
    TInterfacedObject2() noexcept;
    virtual ~TInterfacedObject2();

    // Called while the whole object still exists, right before it is
    // destroyed: work that needs the object's full set of virtual
    // operations (a filter destroying its pins, a pin disconnecting).
    virtual void BeforeDestruction() noexcept {}

    // Stores `iface` and adds a reference: the found case of QueryInterface.
    HRESULT Found(IUnknown* iface, void** object);

    std::atomic<LONG> RefCount{0};

private:
    static std::atomic<long> FLiveObjects;
};

// The framework object behind an interface pointer, or null when the pointer
// is null or not one of the framework's objects. Borrowed: the query's
// reference is released again, and the object lives as long as the caller's
// own reference on `unknown` (a caller without one, like the allocator's
// ReleaseBuffer, asks the query itself).
TInterfacedObject2* ImplementingObject(IUnknown* unknown) noexcept;

// The object, when it is a framework object of class T.
template <class T>
T* ImplementingObjectAs(IUnknown* unknown) noexcept
{
    return dynamic_cast<T*>(ImplementingObject(unknown));
}

} // namespace tarnix

// Restates the three IUnknown methods in a class that adds interfaces, so
// that they are the final overriders for all of the class's interfaces and
// go to the virtual operations of `Base`.
#define TARNIX_ROUTE_ADDREF_RELEASE(Base)                                        \
    ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }        \
    ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
