#pragma once

#include "shared/Preset.h"
#include "shared/SampleBank.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace lyr
{
struct DecoderApiVersion
{
    uint16_t major = 0;
    uint16_t minor = 0;
    uint32_t reserved = 0;
};

// What a bank load asks for. A plain value (copy and move).
struct SampleBankDecodeRequest
{
    juce::File containerFile;
    juce::String bankId;                             // the bank id the caller expects
    juce::String resolverContext;                    // the resolver's own note; decoders pass over it
    uint64_t memoryBudgetBytes = 0;                  // the instance's budget for all banks
    uint64_t safetyReserveBytes = 0;                 // the part of the budget kept free
    uint64_t residentBytes = 0;                      // what the live banks already hold (filled by the loader)
    juce::String mappingBankId;                      // the preset mapping's bank id; decoders pass over it
    std::vector<SampleMappingRegion> mappingRegions; // the preset's regions; decoders pass over them
};

// Status codes of a bank load; codes 3 and 7 are never produced.
namespace decodeStatus
{
constexpr int32_t decoded = 0;
constexpr int32_t cancelled = 1;
constexpr int32_t incompatibleDecoder = 2;
constexpr int32_t invalidData = 4;
constexpr int32_t memoryLimit = 5;
constexpr int32_t ioFailure = 6;
constexpr int32_t unexpectedFailure = 8;
} // namespace decodeStatus

// What a bank load returns: the bank only with status 0.
struct SampleBankDecodeResult
{
    int32_t status = decodeStatus::unexpectedFailure;
    juce::String message;
    std::unique_ptr<SampleBank> bank;
};

// Turns a container into a prepared bank.
//
// Threads: implementations are immutable after construction and shared (by
// std::shared_ptr) between the processor and the loader; decodeBank runs on the
// loader thread while `cancelFlag` may be set to non-zero by the message thread.
class IEncryptedSampleDecoder
{
public:
    virtual ~IEncryptedSampleDecoder() = default;

    virtual void getApiVersion (DecoderApiVersion& version) const noexcept = 0;

    // Fills `result`; `cancelFlag` is never null. Must not throw: a decoder reports
    // every failure through the result (the loader still survives one that throws).
    virtual void decodeBank (SampleBankDecodeResult& result, const SampleBankDecodeRequest& request,
                             const std::atomic<uint8_t>* cancelFlag) const = 0;
};
} // namespace lyr
