// The media type and pin enumerators: their result codes, positions and
// what each returned item owns.
#include "TestObjects.h"

#include "TEnumMediaTypes.h"
#include "TEnumPins.h"

using namespace tarnix;
using namespace tarnix::test;

namespace {

class EnumMediaTypes : public FrameworkTest {
protected:
    // An enumerator over a pin offering test types `offered`.
    ComPtr<IEnumMediaTypes> Over(std::vector<int> offered, IUnknown* unk = nullptr)
    {
        PinScript script;
        script.offered = std::move(offered);
        script.offeredUnk = unk;
        pin = filter->AddPin("P", PINDIR_INPUT, script);
        ComPtr<IEnumMediaTypes> e;
        EXPECT_EQ(pin->EnumMediaTypes(e.put()), S_OK);
        return e;
    }
    CallLog log;
    ComPtr<TTestFilter> filter{new TTestFilter(log)};
    TTestPin* pin = nullptr;
};

AM_MEDIA_TYPE* const Sentinel = reinterpret_cast<AM_MEDIA_TYPE*>(0x1234);

TEST_F(EnumMediaTypes, SeveralWithoutFetchedCountIsInvalid)
{
    ComPtr<IEnumMediaTypes> e = Over({1, 2, 3});
    AM_MEDIA_TYPE* slots[2] = {Sentinel, Sentinel};
    EXPECT_EQ(e->Next(2, slots, nullptr), E_INVALIDARG);
    EXPECT_EQ(slots[0], Sentinel);
    EXPECT_EQ(slots[1], Sentinel);
    EXPECT_TRUE(pin->askedIndexes.empty());

    // One item needs no count.
    EXPECT_EQ(e->Next(1, slots, nullptr), S_OK);
    EXPECT_EQ(TestTypeNumber(*slots[0]), 1);
    DeleteMediaType(slots[0]);
}

TEST_F(EnumMediaTypes, NextPastTheEndFillsWhatThereIsAndNullsTheRest)
{
    TCountedUnknown unk;
    ComPtr<IEnumMediaTypes> e = Over({4, 5}, &unk);
    AM_MEDIA_TYPE* slots[3] = {Sentinel, Sentinel, Sentinel};
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(3, slots, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    ASSERT_NE(slots[0], nullptr);
    ASSERT_NE(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(TestTypeNumber(*slots[0]), 4);
    EXPECT_EQ(TestTypeNumber(*slots[1]), 5);
    // No returned record carries the interface reference the pin put in.
    EXPECT_EQ(slots[0]->pUnk, nullptr);
    EXPECT_EQ(slots[1]->pUnk, nullptr);
    EXPECT_EQ(unk.count, 1);
    DeleteMediaType(slots[0]);
    DeleteMediaType(slots[1]);
}

TEST_F(EnumMediaTypes, PinWithoutTypesGivesNothing)
{
    ComPtr<IEnumMediaTypes> e = Over({});
    AM_MEDIA_TYPE* slot = Sentinel;
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(1, &slot, &fetched), S_FALSE);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(EnumMediaTypes, SkipAnswersWhetherThereIsATypeAtTheNewPosition)
{
    struct Case {
        std::vector<ULONG> skips;  // done in turn from position 0
        HRESULT last;
        int nextType;  // the type Next gives afterwards, -1 for none
    };
    const Case cases[] = {
        {{3}, S_FALSE, -1},
        {{2}, S_OK, 12},
        {{0}, S_OK, 10},
        {{1, 0}, S_OK, 11},
        {{1, 1}, S_OK, 12},
        {{4}, S_FALSE, -1},
        {{0xFFFFFFFF}, S_FALSE, -1},  // far past the end, never a negative index
        {{1, 0xFFFFFFFF}, S_FALSE, -1},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << testing::PrintToString(c.skips));
        CallLog caseLog;
        ComPtr<TTestFilter> f(new TTestFilter(caseLog));
        PinScript script;
        script.offered = {10, 11, 12};
        TTestPin* p = f->AddPin("P", PINDIR_INPUT, script);
        ComPtr<IEnumMediaTypes> e;
        ASSERT_EQ(p->EnumMediaTypes(e.put()), S_OK);
        HRESULT last = E_FAIL;
        for (ULONG skip : c.skips)
            last = e->Skip(skip);
        EXPECT_EQ(last, c.last);
        AM_MEDIA_TYPE* slot = nullptr;
        HRESULT next = e->Next(1, &slot, nullptr);
        if (c.nextType < 0) {
            EXPECT_EQ(next, S_FALSE);
        } else {
            ASSERT_EQ(next, S_OK);
            EXPECT_EQ(TestTypeNumber(*slot), c.nextType);
            DeleteMediaType(slot);
        }
        for (int index : p->askedIndexes)
            EXPECT_GE(index, 0);
    }
}

TEST_F(EnumMediaTypes, CloneStartsAtTheFirstType)
{
    ComPtr<IEnumMediaTypes> e = Over({1, 2, 3});
    AM_MEDIA_TYPE* slots[2] = {};
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(2, slots, &fetched), S_OK);
    DeleteMediaType(slots[0]);
    DeleteMediaType(slots[1]);

    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    AM_MEDIA_TYPE* first = nullptr;
    ASSERT_EQ(clone->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(TestTypeNumber(*first), 1);
    DeleteMediaType(first);
    // The original goes on where it was.
    AM_MEDIA_TYPE* third = nullptr;
    ASSERT_EQ(e->Next(1, &third, nullptr), S_OK);
    EXPECT_EQ(TestTypeNumber(*third), 3);
    DeleteMediaType(third);
}

TEST_F(EnumMediaTypes, ResetStartsAgainAndCloneWithoutPointerFails)
{
    ComPtr<IEnumMediaTypes> e = Over({8});
    AM_MEDIA_TYPE* slot = nullptr;
    ASSERT_EQ(e->Next(1, &slot, nullptr), S_OK);
    DeleteMediaType(slot);
    EXPECT_EQ(e->Next(1, &slot, nullptr), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Next(1, &slot, nullptr), S_OK);
    EXPECT_EQ(TestTypeNumber(*slot), 8);
    DeleteMediaType(slot);

    long live = TInterfacedObject2::LiveObjects();
    EXPECT_EQ(e->Clone(nullptr), E_FAIL);
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), live);
}

class EnumPins : public FrameworkTest {
protected:
    std::vector<std::string> Names(IEnumPins* e, HRESULT* result = nullptr)
    {
        IPin* pins[8] = {};
        ULONG fetched = 0;
        HRESULT hr = e->Next(8, pins, &fetched);
        if (result)
            *result = hr;
        std::vector<std::string> names;
        for (ULONG i = 0; i < fetched; ++i) {
            PIN_INFO info;
            EXPECT_EQ(pins[i]->QueryPinInfo(&info), S_OK);
            info.pFilter->Release();
            names.push_back(std::string(info.achName, info.achName + wcslen(info.achName)));
            pins[i]->Release();
        }
        return names;
    }
    CallLog log;
    ComPtr<TTestFilter> filter{new TTestFilter(log)};
};

TEST_F(EnumPins, ListsPinsInCreationOrderWithAReferenceEach)
{
    TTestPin* a = filter->AddPin("A", PINDIR_INPUT);
    filter->AddPin("B", PINDIR_OUTPUT);
    filter->AddInputPin("C");
    ComPtr<IEnumPins> e;
    ASSERT_EQ(filter->EnumPins(e.put()), S_OK);

    IPin* first = nullptr;
    ASSERT_EQ(e->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(first, static_cast<IPin*>(a));
    EXPECT_EQ(first->Release(), 1u);  // the enumerator added one; the pin keeps its own

    ASSERT_EQ(e->Reset(), S_OK);
    HRESULT hr = S_OK;
    EXPECT_EQ(Names(e.get(), &hr), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(hr, S_FALSE);

    IPin* two[2] = {};
    EXPECT_EQ(e->Next(2, two, nullptr), E_INVALIDARG);
}

TEST_F(EnumPins, SkipAnswersWhetherAPinIsLeft)
{
    filter->AddPin("A", PINDIR_INPUT);
    filter->AddPin("B", PINDIR_INPUT);
    filter->AddPin("C", PINDIR_INPUT);
    struct Case {
        ULONG skip;
        HRESULT result;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {0, S_OK, {"A", "B", "C"}},
        {2, S_OK, {"C"}},
        {3, S_FALSE, {}},
        {0xFFFFFFFF, S_FALSE, {}},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << c.skip);
        ComPtr<IEnumPins> e;
        ASSERT_EQ(filter->EnumPins(e.put()), S_OK);
        EXPECT_EQ(e->Skip(c.skip), c.result);
        EXPECT_EQ(Names(e.get()), c.rest);
    }
}

TEST_F(EnumPins, ChangedPinListIsOutOfSyncUntilReset)
{
    enum class Change { Create, Destroy };
    for (Change change : {Change::Create, Change::Destroy}) {
        TCaseTrace trace(change == Change::Create ? "create" : "destroy");
        CallLog caseLog;
        ComPtr<TTestFilter> f(new TTestFilter(caseLog));
        f->AddPin("A", PINDIR_INPUT);
        TTestPin* b = f->AddPin("B", PINDIR_INPUT);
        ComPtr<IEnumPins> e;
        ASSERT_EQ(f->EnumPins(e.put()), S_OK);
        IPin* first = nullptr;
        ASSERT_EQ(e->Next(1, &first, nullptr), S_OK);
        first->Release();

        if (change == Change::Create)
            f->AddPin("C", PINDIR_OUTPUT);
        else
            f->RemovePin(b);

        IPin* pin = nullptr;
        ULONG fetched = 7;
        EXPECT_EQ(e->Next(1, &pin, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(e->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
        ComPtr<IEnumPins> clone;
        EXPECT_EQ(e->Clone(clone.put()), VFW_E_ENUM_OUT_OF_SYNC);
        EXPECT_FALSE(clone);
        EXPECT_EQ(e->Next(1, &pin, &fetched), VFW_E_ENUM_OUT_OF_SYNC);

        EXPECT_EQ(e->Reset(), S_OK);
        EXPECT_EQ(Names(e.get()), change == Change::Create ? (std::vector<std::string>{"A", "B", "C"})
                                                           : (std::vector<std::string>{"A"}));
    }
}

TEST_F(EnumPins, CloneStartsAtTheFirstPin)
{
    filter->AddPin("A", PINDIR_INPUT);
    filter->AddPin("B", PINDIR_INPUT);
    ComPtr<IEnumPins> e;
    ASSERT_EQ(filter->EnumPins(e.put()), S_OK);
    ASSERT_EQ(e->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    EXPECT_EQ(Names(clone.get()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Names(e.get()), (std::vector<std::string>{"B"}));
    EXPECT_EQ(e->Clone(nullptr), E_FAIL);
}

} // namespace
