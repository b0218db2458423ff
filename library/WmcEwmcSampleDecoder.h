#pragma once

#include "library/EncryptedSampleDecoder.h"
#include "library/WmcReadLimits.h"

namespace lyr
{
// The decoder of WMC/EWMC container files: checks the request's memory budget,
// reads the file in 1 MiB pieces and decodes it with the key and limits it was built
// with. Immutable after construction; decodeBank may run on several threads at once.
class WmcEwmcSampleDecoder final : public IEncryptedSampleDecoder
{
public:
    WmcEwmcSampleDecoder (uint64_t key, const WmcReadLimits& limits) noexcept;

    void getApiVersion (DecoderApiVersion& version) const noexcept override;

    void decodeBank (SampleBankDecodeResult& result, const SampleBankDecodeRequest& request,
                     const std::atomic<uint8_t>* cancelFlag) const noexcept override;

private:
    const uint64_t decoderKey;
    const WmcReadLimits limits;
};
} // namespace lyr
