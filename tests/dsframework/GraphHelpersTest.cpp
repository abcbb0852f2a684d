// The walks over a graph's objects, on framework filters whose pins offer
// video test types.
#include "TestObjects.h"

#include "dsframework/GraphHelpers.h"

#include <uuids.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

class GraphHelpers : public FrameworkTest {
protected:
    // As a fixture member it outlives the filters, which are local to the tests and log their own
    // destruction.
    CallLog log;
};

TEST_F(GraphHelpers, FindPinGivesTheFirstPinOfTheDirection)
{
    ComPtr<TTestFilter> filter(new TTestFilter(log));
    TTestPin* in = filter->AddPin("In", PINDIR_INPUT);
    TTestPin* out1 = filter->AddPin("Out1", PINDIR_OUTPUT);
    filter->AddPin("Out2", PINDIR_OUTPUT);
    ComPtr<IPin> pin;
    // Out1 and Out2 both match; the one added first is expected.
    ASSERT_EQ(FindPin(filter.get(), PINDIR_OUTPUT, pin), S_OK);
    EXPECT_TRUE(SameObject(pin.get(), static_cast<IPin*>(out1)));
    ASSERT_EQ(FindPin(filter.get(), PINDIR_INPUT, pin), S_OK);
    EXPECT_TRUE(SameObject(pin.get(), static_cast<IPin*>(in)));
    // Shows that SameObject can also say no, so the checks above mean something.
    EXPECT_FALSE(SameObject(pin.get(), static_cast<IPin*>(out1)));

    ComPtr<TTestFilter> empty(new TTestFilter(log));
    // Finding no pin is a success with an empty pointer, unlike the filter's own FindPin, which
    // returns VFW_E_NOT_FOUND. The pointer still holds "In" from the search before, so it must be
    // cleared.
    ASSERT_EQ(FindPin(empty.get(), PINDIR_INPUT, pin), S_OK);
    EXPECT_FALSE(pin);
}

TEST_F(GraphHelpers, MediaTypesAndConnectionsOfOutputPins)
{
    ComPtr<TTestFilter> up(new TTestFilter(log));
    ComPtr<TTestFilter> down(new TTestFilter(log));
    PinScript offers;
    // Type 3 is offered first but only type 4 is accepted: FirstMediaType must report 3, while the
    // connection can agree only on 4.
    offers.offered = {3, 4};
    offers.accepted = {4};
    TTestPin* out = up->AddPin("Out", PINDIR_OUTPUT, offers);
    TTestInputPin* in = down->AddInputPin("In", offers);

    EXPECT_TRUE(PinOffers(out, MEDIATYPE_Video));
    EXPECT_FALSE(PinOffers(out, MEDIATYPE_Audio));
    GUID major{}, subtype{};
    ASSERT_TRUE(FirstMediaType(out, major, subtype));
    EXPECT_TRUE(IsEqualGUID(major, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(subtype, TestType(3).subtype));
    // The only output offers nothing but video, so it counts as other streams when audio is asked
    // for, and not when video is.
    EXPECT_TRUE(OffersOnlyOtherStreams(up.get(), MEDIATYPE_Audio));
    EXPECT_FALSE(OffersOnlyOtherStreams(up.get(), MEDIATYPE_Video));
    EXPECT_FALSE(OffersOnlyOtherStreams(down.get(), MEDIATYPE_Audio)) << "no output pin says nothing";

    EXPECT_FALSE(HasConnectedOutput(up.get()));
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);
    EXPECT_TRUE(HasConnectedOutput(up.get()));
    // The input of this filter is connected by now, but only output pins count.
    EXPECT_FALSE(HasConnectedOutput(down.get()));
    out->Disconnect();
    in->Disconnect();
}

} // namespace
