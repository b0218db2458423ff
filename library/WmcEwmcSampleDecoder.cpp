/*
 * Decodes one WMC/EWMC bank file for a loader request. decodeBank checks cancellation and the file
 * type, works out the decoded-memory budget that remains, and splits it between the raw file image
 * and the decoded bank before calling readWmcFile with those tighter limits and the decoder's key.
 * Failures are reported through finish, and every exception is caught and classified, so the
 * noexcept entry point returns a status instead of throwing. The status of a reader failure is
 * chosen from the words of its message.
 */
#include "library/WmcEwmcSampleDecoder.h"

#include "library/RegularFile.h"
#include "library/WmcReader.h"
#include "shared/FailureText.h"

#include <new>

namespace lyr
{
namespace
{
// Clearing the bank means that a failed result never carries a partly built bank.
void finish (SampleBankDecodeResult& result, int32_t status, const juce::String& message)
{
    result.status = status;
    result.message = message;
    result.bank.reset();
}

// The class of a reader failure is carried in its words.
int32_t statusForReaderMessage (const juce::String& message)
{
    // The matching is on text, so rewording a reader message changes how it is classified.
    if (message.startsWith ("I/O:"))
        return decodeStatus::ioFailure;

    if (message.contains ("memory") || message.contains ("maximum file"))
        return decodeStatus::memoryLimit;

    return decodeStatus::invalidData;
}

bool isCancelled (const std::atomic<uint8_t>* flag) noexcept
{
    return flag != nullptr && flag->load (std::memory_order_relaxed) != 0;
}
} // namespace

WmcEwmcSampleDecoder::WmcEwmcSampleDecoder (uint64_t key, const WmcReadLimits& limitsToUse) noexcept
    : decoderKey (key), limits (limitsToUse)
{
}

void WmcEwmcSampleDecoder::getApiVersion (DecoderApiVersion& version) const noexcept
{
    version = { 1, 1, 0 };
}

void WmcEwmcSampleDecoder::decodeBank (SampleBankDecodeResult& result, const SampleBankDecodeRequest& request,
                                       const std::atomic<uint8_t>* cancelFlag) const noexcept
{
    try
    {
        if (isCancelled (cancelFlag))
            return finish (result, decodeStatus::cancelled, "WMC/EWMC load was cancelled");

        // Only regular files: a FIFO or a device would block the loader in open().
        if (! isRegularFile (request.containerFile))
            return finish (result, decodeStatus::ioFailure, "WMC/EWMC file does not exist");

        const auto budget = request.memoryBudgetBytes;
        const auto reserve = request.safetyReserveBytes;
        const auto resident = request.residentBytes;

        // The order of the tests keeps the unsigned subtractions from wrapping: with a budget of
        // 100, a reserve of 30 and a resident of 70, the second test fails and nothing is
        // subtracted.
        if (reserve > budget || resident > budget - reserve || budget - reserve - resident == 0)
            return finish (result, decodeStatus::memoryLimit, "No decoded-memory budget remains");

        const auto remaining = budget - reserve - resident;
        const auto measured = request.containerFile.getSize();
        // A negative size is clamped to zero.
        const auto fileSize = static_cast<uint64_t> (juce::jmax<juce::int64> (measured, 0));

        // The file image and the decoded bank exist at the same time; both must fit.
        if (fileSize >= remaining)
            return finish (result, decodeStatus::memoryLimit,
                           "WMC/EWMC file plus decoded bank exceed the remaining peak-memory budget");

        WmcReadLimits readLimits;
        // The container limit is never larger than the file actually measured.
        readLimits.maxContainerBytes = juce::jmin (fileSize, limits.maxContainerBytes);
        // fileSize is below remaining here, so the difference is at least 1: with 1000 bytes
        // remaining and a 300-byte file, the decoded bank may use at most 700.
        readLimits.maxDecodedBytes = juce::jmin (remaining - fileSize, limits.maxDecodedBytes);

        if (readLimits.maxDecodedBytes == 0)
            return finish (result, decodeStatus::memoryLimit, "No decoded-memory budget remains after staging WMC/EWMC");

        ComboDocument document;
        const auto read = readWmcFile (request.containerFile, document, readLimits, decoderKey, cancelFlag);

        // Cancellation is checked again after the read, since a flag set during the read can leave
        // either a failure or a success.
        if (isCancelled (cancelFlag) || read.getErrorMessage().startsWith ("Cancelled"))
            return finish (result, decodeStatus::cancelled, "WMC/EWMC load was cancelled");

        if (read.failed())
            return finish (result, statusForReaderMessage (read.getErrorMessage()), read.getErrorMessage());

        // A bank that decodes correctly is still refused if its bankId differs from the one
        // requested.
        if (document.sampleBank == nullptr || document.sampleBank->bankId != request.bankId)
            return finish (result, decodeStatus::invalidData, "Decoded WMC/EWMC bankId does not match the requested bankId");

        result.status = decodeStatus::decoded;
        result.message = "WMC/EWMC bank decoded";
        result.bank = std::move (document.sampleBank);
    }
    catch (...)
    {
        // Memory exhaustion is reported as a memory limit so that it is not confused with a
        // decoder fault.
        if (currentFailureIsOutOfMemory())
            finish (result, decodeStatus::memoryLimit, "Out of memory while decoding WMC/EWMC");
        else
            finish (result, decodeStatus::unexpectedFailure, "Unexpected WMC/EWMC decoder failure");
    }
}
} // namespace lyr
