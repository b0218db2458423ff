#include "shared/SampleBank.h"

#include <limits>

namespace lyr
{
namespace
{
int32_t spanOf (const BankRegion& region) noexcept
{
    return (region.keyHigh - region.keyLow) * SampleBank::numVelocities + (region.velocityHigh - region.velocityLow);
}
} // namespace

bool SampleBank::prepareForRealtime (SampleBank& bank, juce::String& error, CancelFunction cancel, void* cancelContext,
                                     PcmCheck pcmCheck)
{
    bank.preparedForRealtime = false;
    bank.tailSeconds = 0.0;

    if (! validate (bank, error, cancel, cancelContext, pcmCheck))
        return false;

    bank.regionTable.fill (-1);

    // The winning span of a cell is the span of the region the cell names, so no
    // scratch table is needed: an empty cell counts as the widest possible span.
    // The narrowest region wins a cell; on equal spans the earlier region keeps it.
    for (size_t index = 0; index < bank.regions.size(); ++index)
    {
        if (cancel != nullptr && cancel (cancelContext))
        {
            error = "Cancelled while preparing sample bank lookup";
            return false;
        }

        const auto& region = bank.regions[index];
        const int32_t span = spanOf (region);

        for (int key = region.keyLow; key <= region.keyHigh; ++key)
        {
            for (int velocity = region.velocityLow; velocity <= region.velocityHigh; ++velocity)
            {
                auto& cell = bank.regionTable[(size_t) regionTableCell (key, velocity)];
                const int32_t held = cell < 0 ? std::numeric_limits<int32_t>::max()
                                              : spanOf (bank.regions[(size_t) cell]);

                if (span < held)
                    cell = static_cast<int32_t> (index);
            }
        }
    }

    bank.tailSeconds = 0.0;
    bank.preparedForRealtime = true;
    return true;
}
} // namespace lyr
