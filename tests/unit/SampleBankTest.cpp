#include "library/SampleBank.h"

#include <gtest/gtest.h>

namespace
{
using lyr::SampleBank;

TEST (SamplePlaceholderBank, isPreparedWithEveryCellEmptyAndKnownEstimate)
{
    auto bank = SampleBank::createSilentPlaceholder();
    ASSERT_NE (bank, nullptr);
    EXPECT_TRUE (bank->preparedForRealtime);
    EXPECT_EQ (bank->bankId, "unassigned.silent");
    EXPECT_EQ (bank->displayName, "Silent / no samples loaded");

    for (auto cell : bank->regionTable)
        ASSERT_EQ (cell, -1);

    EXPECT_EQ (SampleBank::estimateResidentBytes (*bank), std::optional<uint64_t> (65693u));
}
} // namespace
