// Reference counting, identity and the interface routing of the framework's
// COM object base, checked on every kind of framework object.
#include "TestObjects.h"

#include "TEnumMediaTypes.h"
#include "TEnumPins.h"
#include "TMemAllocator.h"

#include <functional>

using namespace tarnix;
using namespace tarnix::test;

namespace {

class InterfacedObject : public FrameworkTest {
protected:
    CallLog log;
};

// Every IID of `answered` gives the object's one IUnknown back through
// IID_IUnknown; every IID of `refused` gives E_NOINTERFACE and null.
struct InterfaceCase {
    const char* name;
    // The filter is there for the pins and enumerators to be made on. The one reference is the
    // caller's to release; a pin has a further one on itself, and a filter the one of the ComPtr
    // that owns it.
    std::function<IUnknown*(TTestFilter*)> make;  // a new object with one reference
    std::vector<const IID*> answered;
    std::vector<const IID*> refused;
};

// Allocators and enumerators start with a count of zero, so the AddRef in their lambdas is their
// first reference. The refused lists also tell close relatives apart: an output pin must refuse
// IID_IMemInputPin, which an input pin answers.
std::vector<InterfaceCase> InterfaceCases()
{
    return {
        {"filter", [](TTestFilter* f) { f->AddRef(); return f->Unknown(); },
         {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IUnknown},
         {&IID_IPin, &IID_IMemAllocator, &IID_IMediaSeeking}},
        {"output pin", [](TTestFilter* f) { auto* p = f->AddPin("Out", PINDIR_OUTPUT); p->AddRef(); return p->Unknown(); },
         {&IID_IPin, &IID_IQualityControl, &IID_IUnknown},
         {&IID_IMemInputPin, &IID_IBaseFilter}},
        {"input pin", [](TTestFilter* f) { auto* p = f->AddInputPin("In"); p->AddRef(); return p->Unknown(); },
         {&IID_IPin, &IID_IQualityControl, &IID_IMemInputPin, &IID_IUnknown},
         {&IID_IBaseFilter, &IID_IMemAllocator}},
        {"allocator", [](TTestFilter*) { auto* a = new TMemAllocator; a->AddRef(); return a->Unknown(); },
         {&IID_IMemAllocator, &IID_IUnknown},
         {&IID_IMediaSample, &IID_IPin}},
        {"pin enumerator", [](TTestFilter* f) { auto* e = new TEnumPins(f); e->AddRef(); return e->Unknown(); },
         {&IID_IEnumPins, &IID_IUnknown},
         {&IID_IEnumMediaTypes}},
        {"media type enumerator",
         [](TTestFilter* f) { auto* e = new TEnumMediaTypes(f->AddPin("P", PINDIR_INPUT)); e->AddRef(); return e->Unknown(); },
         {&IID_IEnumMediaTypes, &IID_IUnknown},
         {&IID_IEnumPins}},
    };
}

TEST_F(InterfacedObject, EveryInterfaceSharesOneIdentityAndRefusesOthers)
{
    for (const InterfaceCase& c : InterfaceCases()) {
        TCaseTrace trace(testing::Message() << c.name);
        ComPtr<TTestFilter> filter(new TTestFilter(log));
        IUnknown* object = c.make(filter.get());
        for (const IID* iid : c.answered) {
            void* iface = nullptr;
            ASSERT_EQ(object->QueryInterface(*iid, &iface), S_OK);
            ASSERT_NE(iface, nullptr);
            // Through this interface, IUnknown is the object's one pointer.
            IUnknown* viaIface = nullptr;
            // The void pointer carries no type, so the cast does not adjust it; it works because
            // every COM interface starts with the IUnknown methods.
            EXPECT_EQ(static_cast<IUnknown*>(iface)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaIface)),
                      S_OK);
            // COM compares objects by their IUnknown pointer, so it has to be the same one
            // whichever interface is asked.
            EXPECT_EQ(viaIface, object);
            viaIface->Release();
            static_cast<IUnknown*>(iface)->Release();
        }
        for (const IID* iid : c.refused) {
            // Starts non-null to prove that a refusal clears the result.
            void* iface = reinterpret_cast<void*>(1);
            EXPECT_EQ(object->QueryInterface(*iid, &iface), E_NOINTERFACE);
            EXPECT_EQ(iface, nullptr);
        }
        // Gives back the reference that make took, while the filter is still alive.
        object->Release();
    }
}

TEST_F(InterfacedObject, AllInterfacesShareOneCount)
{
    ComPtr<TTestFilter> filter(new TTestFilter(log));
    TTestInputPin* pin = filter->AddInputPin("In");
    // The pin starts with its own reference on itself.
    IPin* asPin = pin;
    // These pointers address different base parts of one pin. The releases go in another order
    // than the AddRefs, so a count kept per interface would show: 1, 2, 3, 4, then 3, 2, 1.
    IMemInputPin* asInput = pin;
    IQualityControl* asQuality = pin;
    EXPECT_EQ(asPin->AddRef(), 2u);
    EXPECT_EQ(asInput->AddRef(), 3u);
    EXPECT_EQ(asQuality->AddRef(), 4u);
    EXPECT_EQ(asInput->Release(), 3u);
    EXPECT_EQ(asQuality->Release(), 2u);
    EXPECT_EQ(asPin->Release(), 1u);
}

TEST_F(InterfacedObject, AddRefThenReleaseDestroysANewObject)
{
    // The test compares with the number at the start, so other live objects do not matter.
    long before = TInterfacedObject2::LiveObjects();
    auto* allocator = new TMemAllocator;
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), before + 1);
    EXPECT_EQ(allocator->AddRef(), 1u);
    // The count falls from 1 to 0 and the object deletes itself; the pointer must not be used
    // afterwards.
    EXPECT_EQ(allocator->Release(), 0u);
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), before);
}

// The identity query hands out the object with a reference, as every
// successful QueryInterface does, on every kind of framework object;
// ImplementingObject gives that reference back.
TEST_F(InterfacedObject, ImplementingObjectQueryAddsAReferenceLikeEveryInterface)
{
    for (const InterfaceCase& c : InterfaceCases()) {
        TCaseTrace trace(testing::Message() << c.name);
        ComPtr<TTestFilter> filter(new TTestFilter(log));
        IUnknown* object = c.make(filter.get());
        // AddRef returns the new count, so one less is the count before it. It differs by kind: 1
        // for an allocator, but 2 for a pin, which also holds itself.
        const ULONG held = object->AddRef() - 1;
        object->Release();

        void* found = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_ImplementingObject, &found), S_OK);
        // This query yields a TInterfacedObject2 pointer, not an interface, so the void pointer
        // must be cast to that class before the conversion to IUnknown.
        EXPECT_EQ(static_cast<IUnknown*>(static_cast<TInterfacedObject2*>(found)), object);
        // For an allocator, held is 1: the query makes 2 and this AddRef 3. The two releases that
        // follow lead back to 1.
        EXPECT_EQ(object->AddRef(), held + 2) << "the query's reference and ours";
        object->Release();
        EXPECT_EQ(static_cast<TInterfacedObject2*>(found)->Release(), held);

        EXPECT_EQ(static_cast<IUnknown*>(ImplementingObject(object)), object);
        EXPECT_EQ(object->AddRef(), held + 1) << "ImplementingObject keeps no reference";
        // The first release undoes the AddRef just above, the second gives back the reference from
        // make.
        object->Release();
        object->Release();
    }
}

TEST_F(InterfacedObject, ImplementingObjectFindsOnlyTheFrameworksObjects)
{
    ComPtr<TTestFilter> filter(new TTestFilter(log));
    IPersist* persist = filter.get();
    EXPECT_EQ(ImplementingObjectAs<TTestFilter>(persist), filter.get());
    // Asking for the wrong class gives null, not a wrongly cast pointer.
    EXPECT_EQ(ImplementingObjectAs<TMemAllocator>(persist), nullptr);
    // Still only the ComPtr's.
    EXPECT_EQ(persist->AddRef(), 2u);
    EXPECT_EQ(persist->Release(), 1u);
    TCountedUnknown foreign;
    // A COM object from outside the framework does not answer the identity query, so there is
    // nothing to find; a null argument is accepted and gives null too.
    EXPECT_EQ(ImplementingObject(&foreign), nullptr);
    EXPECT_EQ(ImplementingObject(nullptr), nullptr);
}

TEST_F(InterfacedObject, QueryInterfaceWithoutResultPointerFails)
{
    ComPtr<TTestFilter> filter(new TTestFilter(log));
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_FAIL);
    // The filter does not support IID_IPin, yet the missing pointer decides the result: E_FAIL,
    // not E_NOINTERFACE.
    EXPECT_EQ(filter->QueryInterface(IID_IPin, nullptr), E_FAIL);
}

// A subclass that overrides QueryInterface governs every interface of the
// object, whichever interface pointer it is asked through.
class TFilterWithExtra : public TTestFilter {
public:
    using TTestFilter::TTestFilter;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // The object handed out is a member with its own count, so a reference on it does not keep
        // the filter alive.
        if (IsEqualIID(iid, IID_IAMFilterMiscFlags)) {
            *object = &extra;
            extra.AddRef();
            return S_OK;
        }
        // Other IIDs go on to the base class, which keeps the ordinary interfaces and the identity
        // query working.
        return TTestFilter::QueryInterface(iid, object);
    }
    TCountedUnknown extra;
};

TEST_F(InterfacedObject, OverriddenQueryInterfaceAnswersThroughEveryInterface)
{
    ComPtr<TFilterWithExtra> filter(new TFilterWithExtra(log));
    // Each cast picks another interface part of the same filter, so each call below enters by a
    // different route and must still arrive at the override.
    IUnknown* pointers[] = {filter->Unknown(), static_cast<IBaseFilter*>(filter.get()),
                            static_cast<IMediaFilter*>(filter.get()), static_cast<IPersist*>(filter.get())};
    for (IUnknown* p : pointers) {
        void* extra = nullptr;
        EXPECT_EQ(p->QueryInterface(IID_IAMFilterMiscFlags, &extra), S_OK);
        EXPECT_EQ(extra, &filter->extra);
        // Gives back the reference that the override took on the member, not one on the filter.
        filter->extra.Release();
    }
}

} // namespace
