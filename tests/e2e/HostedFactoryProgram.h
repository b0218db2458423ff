#pragma once

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace lyr::test
{
// A fixture for a table of factory programs: a fresh hosted instance with the row's
// program active, reloaded into the host the way a host restores a session, so every
// row starts from the same place whatever the program before it left behind.
struct HostedFactoryProgram : ::testing::TestWithParam<int>
{
    void SetUp() override
    {
        instance = e2e::createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (e2e::waitForSettledProgram (*instance, 0));
        instance->setCurrentProgram (program());
        ASSERT_TRUE (e2e::waitForSettledProgram (*instance, program())) << name() << " never became active";
        e2e::reloadIntoHost (*instance);
    }

    void TearDown() override { instance.reset(); }

    int program() const { return GetParam(); }
    const char* name() const { return e2e::factoryPrograms[program()].name; }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace lyr::test
