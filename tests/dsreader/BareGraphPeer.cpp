/*
 * Measures what repeated bare filter graphs leave in the process, then what the same number of
 * runs of the caller's work adds.
 */
#include "BareGraphPeer.h"

#include <tarnix/ComPtr.h>

#include <gtest/gtest.h>

#include <control.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

namespace tarnix::test {

namespace {

void RenderInBareGraph(const std::wstring& file)
{
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void()),
              S_OK);
    // The graph is released when the function returns, so each round starts with a new one.
    EXPECT_TRUE(SUCCEEDED(graph->RenderFile(file.c_str(), nullptr)));
}

} // namespace

void MeasureBesideBareGraphs(const std::wstring& file, int cycles, const std::function<void()>& cycle,
                             BareGraphPeer& counts)
{
    // S_FALSE, for COM already initialised on this thread, passes too and needs the CoUninitialize
    // below just the same.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    cycle();
    RenderInBareGraph(file);
    counts.start = SettledCounts(CountThreads());
    for (int i = 0; i < cycles; ++i)
        RenderInBareGraph(file);
    counts.afterPeer = SettledCounts(counts.start.threads);
    for (int i = 0; i < cycles; ++i)
        cycle();
    counts.afterCycles = SettledCounts(counts.start.threads);
    CoUninitialize();
}

} // namespace tarnix::test
