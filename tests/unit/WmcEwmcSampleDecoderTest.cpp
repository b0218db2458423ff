/*
 * Tests the WMC/EWMC sample-bank decoder and the reader functions beneath it by checking exact
 * status codes and messages for refused requests, budget boundaries, cancellation, FIFOs and
 * allocation failure. The decode helper builds a decoder with the given read limits and runs one
 * decodeBank call with a cancel flag. It reduces the result to a status, a message and whether a
 * bank was produced, so table-driven cases can compare plain values. DecoderTest requires the
 * shared fixtures to be ready before each test. The allocation test re-runs this binary as a child
 * process, and an environment variable steers that child into the capped branch.
 */
#include "library/WmcEwmcSampleDecoder.h"
#include "library/DecoderKey.h"
#include "library/WmcCatalog.h"
#include "library/WmcFormat.h"
#include "library/WmcPayload.h"
#include "library/WmcReader.h"
#include "support/TempNames.h"
#include "support/WmcFixtures.h"
#include "support/WmcImageBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using lyr::test::WmcFixtures;

// A flattened decode result; the bank itself is not kept, only whether one was produced.
struct Outcome
{
    int status;
    juce::String message;
    bool hasBank;
};

// Default limits are {}, and a non-zero cancel seeds the flag as already set, which the table
// expects to yield status 1 before any file access.
Outcome decode (const lyr::SampleBankDecodeRequest& request, const lyr::WmcReadLimits& limits = {}, uint8_t cancel = 0)
{
    const lyr::WmcEwmcSampleDecoder decoder (lyr::decoderKey, limits);
    // decodeBank reads the flag through a pointer, so the flag must outlive the call; it does
    // because it lives on this frame.
    std::atomic<uint8_t> flag { cancel };
    lyr::SampleBankDecodeResult result;
    decoder.decodeBank (result, request, &flag);
    // The bank is dropped here, so every test checks only its presence.
    return { result.status, result.message, result.bank != nullptr };
}

// Reserve and resident default to zero, so most cases describe themselves by budget alone.
lyr::SampleBankDecodeRequest request (const juce::File& file, const juce::String& bankId,
                                      uint64_t budget, uint64_t reserve = 0, uint64_t resident = 0)
{
    lyr::SampleBankDecodeRequest r;
    r.containerFile = file;
    r.bankId = bankId;
    r.memoryBudgetBytes = budget;
    r.safetyReserveBytes = reserve;
    r.residentBytes = resident;
    return r;
}

class DecoderTest : public ::testing::Test
{
protected:
    // An ASSERT in SetUp ends the test, so no case runs against fixture files that failed to
    // build.
    void SetUp() override { ASSERT_TRUE (WmcFixtures::get().isReady()); }

    juce::File fixture (const char* name) const { return WmcFixtures::get().file (name); }
    // Unsigned so that budgets can be written as the file size plus a margin.
    uint64_t sizeOf (const char* name) const { return (uint64_t) fixture (name).getSize(); }
};

TEST_F (DecoderTest, reportsApiVersionOneOne)
{
    const lyr::WmcEwmcSampleDecoder decoder (lyr::decoderKey, {});
    // Seeded with 9s so the checks show that getApiVersion writes every field, including reserved.
    lyr::DecoderApiVersion version { 9, 9, 9 };
    decoder.getApiVersion (version);
    EXPECT_EQ (version.major, 1);
    EXPECT_EQ (version.minor, 1);
    EXPECT_EQ (version.reserved, 0u);
}

TEST_F (DecoderTest, requestLevelRefusals)
{
    const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto missing = tmp.getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-missing"), ".ewmc");
    // 1 GiB, large enough that only the condition each case sets up can cause a refusal.
    const auto big = 1ull << 30;

    struct Case
    {
        const char* name;
        lyr::SampleBankDecodeRequest request;
        uint8_t cancel;
        int status;
        const char* message;
    };

    // Budget 100 minus reserve 40 minus resident 60 leaves 0, so status 5; resident 61 exceeds the
    // 60 left. With budget size+100 the remainder is exactly the file size, so the file alone
    // fills it; with size+101 one byte is left and the bank metadata refusal follows.
    const Case cases[] = {
        // A set flag wins before the file is even looked at.
        { "cancelled", request (missing, "x", big), 1, 1, "WMC/EWMC load was cancelled" },
        { "missing", request (missing, "x", big), 0, 6, "WMC/EWMC file does not exist" },
        { "directory", request (tmp, "x", big), 0, 6, "WMC/EWMC file does not exist" },
        { "budget 100, reserve 40, resident 60", request (fixture ("valid_plain.wmc"), "fixture.bank", 100, 40, 60), 0, 5,
          "No decoded-memory budget remains" },
        { "reserve above budget", request (fixture ("valid_plain.wmc"), "fixture.bank", 100, 101, 0), 0, 5,
          "No decoded-memory budget remains" },
        { "resident above the rest", request (fixture ("valid_plain.wmc"), "fixture.bank", 100, 40, 61), 0, 5,
          "No decoded-memory budget remains" },
        { "file as large as the remaining budget",
          request (fixture ("valid_plain.wmc"), "fixture.bank", sizeOf ("valid_plain.wmc") + 100, 40, 60), 0, 5,
          "WMC/EWMC file plus decoded bank exceed the remaining peak-memory budget" },
        // One byte smaller passes the peak rule, leaving one byte for the bank.
        { "file one byte below the remaining budget",
          request (fixture ("valid_plain.wmc"), "fixture.bank", sizeOf ("valid_plain.wmc") + 101, 40, 60), 0, 5,
          "Decoded bank metadata exceeds the configured memory budget" },
        { "bankId differs in case", request (fixture ("valid_plain.wmc"), "Fixture.Bank", big), 0, 4,
          "Decoded WMC/EWMC bankId does not match the requested bankId" },
    };

    // SCOPED_TRACE tags any failure with the case name.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto outcome = decode (c.request, {}, c.cancel);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.message, c.message);
        // No refused request may hand back a partial bank.
        EXPECT_FALSE (outcome.hasBank);
    }
}

TEST_F (DecoderTest, decoderLimitsApplyBelowTheRequestsBudget)
{
    const auto file = fixture ("valid_plain.wmc");
    const auto size = sizeOf ("valid_plain.wmc");

    // The second limit is the decoded limit: zero leaves nothing after staging, even though the
    // request allows 1 GiB.
    auto outcome = decode (request (file, "fixture.bank", 1ull << 30), { 1ull << 29, 0 });
    EXPECT_EQ (outcome.status, 5);
    EXPECT_EQ (outcome.message, "No decoded-memory budget remains after staging WMC/EWMC");

    // A file-size limit one byte below the file refuses it; at exactly the size (next call) it is
    // accepted, so the limit is inclusive.
    outcome = decode (request (file, "fixture.bank", 1ull << 30), { size - 1, 1ull << 28 });
    EXPECT_EQ (outcome.status, 5);
    EXPECT_EQ (outcome.message, "Container exceeds the configured maximum file size");

    outcome = decode (request (file, "fixture.bank", 1ull << 30), { size, 1ull << 28 });
    EXPECT_EQ (outcome.status, 0) << outcome.message;

    // A file shorter than a header: its own size is its container limit, too small to read with.
    outcome = decode (request (fixture ("header_63_bytes.ewmc"), "fixture.bank", 1ull << 30));
    EXPECT_EQ (outcome.status, 4);
    EXPECT_EQ (outcome.message, "Read limits are invalid");
}

// The decoded bank's charges: 65,616 per bank, 120 per sample, 68 per region, 48 per
// rate segment and 4 per PCM value, each boundary exact. The decoded limit of a read
// is what the request's budget leaves after the file itself.
TEST_F (DecoderTest, budgetChargesAreExactAtEveryBoundary)
{
    struct Case
    {
        const char* file;
        uint64_t decodedLimit;
        int status;
        const char* message;
    };

    // 65,616 + 120 + 68 = 65,804 bytes; segments add 96 and PCM adds 400.
    constexpr uint64_t metadata = 65616 + 120 + 68; // one sample, one region
    constexpr uint64_t segments = 2 * 48;
    constexpr uint64_t pcm = 4 * 100; // 100 mono frames

    // Each file is tried one byte below and exactly at each charge. With 65,803 the metadata
    // fails; at 65,804 it passes and PCM fails, and 66,204 decodes. This shows metadata is charged
    // before rate segments, and segments before PCM.
    const Case cases[] = {
        { "budget_one_sample.ewmc", metadata - 1, 5, "Decoded bank metadata exceeds the configured memory budget" },
        { "budget_one_sample.ewmc", metadata, 5, "Decoded PCM exceeds the configured memory budget" },
        { "budget_one_sample.ewmc", metadata + pcm - 1, 5, "Decoded PCM exceeds the configured memory budget" },
        { "budget_one_sample.ewmc", metadata + pcm, 0, "WMC/EWMC bank decoded" },
        { "budget_two_segments.ewmc", metadata + segments - 1, 5, "Dynamic sample-rate metadata exceeds the configured memory budget" },
        { "budget_two_segments.ewmc", metadata + segments, 5, "Decoded PCM exceeds the configured memory budget" },
        { "budget_two_segments.ewmc", metadata + segments + pcm, 0, "WMC/EWMC bank decoded" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.file) + " limit " + std::to_string (c.decodedLimit));
        // Reserve and resident are zero, so the budget minus the file size leaves exactly the
        // case's decoded limit.
        const auto outcome = decode (request (fixture (c.file), "fixture.tiny", sizeOf (c.file) + c.decodedLimit));
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.message, c.message);

        // The same limit given directly to an in-memory read.
        const auto bytes = WmcFixtures::get().bytes (c.file);
        lyr::ComboDocument document;
        auto result = juce::Result::ok();
        // The in-memory read gets a 1 MiB file limit and the same decoded limit; only success or
        // failure is compared with the file path.
        lyr::readWmcView (result, bytes.getData(), bytes.getSize(), document, { 1u << 20, c.decodedLimit }, lyr::decoderKey);
        EXPECT_EQ (result.wasOk(), c.status == 0) << result.getErrorMessage();
    }
}

TEST_F (DecoderTest, fileReaderRefusesWhatIsNotARegularFileWithoutOpeningIt)
{
    // A fresh directory so the FIFO name cannot collide with an existing file.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-fifo"), "");
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = dir.getChildFile ("bank.ewmc");
    // A FIFO that existsAsFile accepts, which is the case the decoder must refuse by type.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (fifo.existsAsFile()); // what makes the plain existence test unsafe

    // Run on another thread: a regression would block in open() until a writer
    // appears, which the timeout below then provides so the test fails instead of hanging.
    auto pending = std::async (std::launch::async, [&] {
        const auto viaDecoder = decode (request (fifo, "x", 1ull << 30));
        lyr::ComboDocument document;
        std::atomic<uint8_t> cancel { 0 };
        const auto viaReader = lyr::readWmcFile (fifo, document, {}, lyr::decoderKey, &cancel);
        return std::make_pair (viaDecoder, viaReader.getErrorMessage());
    });

    // Ten seconds is the bound; a blocked read is reported as a failure rather than awaited
    // forever.
    if (pending.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "reading a FIFO blocked";

        // Opening the write end without blocking releases a reader stuck in open(); this repeats
        // until the task finishes, because the task makes two reads.
        while (pending.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready)
            if (const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
    }

    // get() is only reached once the task has finished, so it does not block.
    const auto [viaDecoder, viaReader] = pending.get();
    EXPECT_EQ (viaDecoder.status, 6);
    EXPECT_EQ (viaDecoder.message, "WMC/EWMC file does not exist");
    // The reader reports the same refusal as the decoder, prefixed with "I/O: ".
    EXPECT_EQ (viaReader, "I/O: WMC/EWMC file does not exist");
    dir.deleteRecursively();
}

TEST_F (DecoderTest, readerMessagesAndStatusesOfTheFileItself)
{
    lyr::ComboDocument document;
    std::atomic<uint8_t> cancel { 0 };
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (lyr::test::uniqueTempName ("lyr"), ".wmc");

    // A missing file is refused with the same I/O message as the FIFO.
    EXPECT_EQ (lyr::readWmcFile (missing, document, {}, lyr::decoderKey, &cancel).getErrorMessage(),
               "I/O: WMC/EWMC file does not exist");

    // The flag is set before the read starts, so the valid fixture is never decoded and no bank is
    // assigned.
    cancel = 1;
    EXPECT_EQ (lyr::readWmcFile (fixture ("valid_plain.wmc"), document, {}, lyr::decoderKey, &cancel).getErrorMessage(),
               "Cancelled while reading WMC/EWMC file");
    EXPECT_EQ (document.sampleBank, nullptr);
}

TEST_F (DecoderTest, innerStepsPollTheCancelFlag)
{
    const auto bytes = WmcFixtures::get().bytes ("valid_enciphered.ewmc");
    const auto* image = static_cast<const uint8_t*> (bytes.getData());
    lyr::WmcHeaderInfo header;
    // The header supplies the catalog and payload sizes the later calls take.
    ASSERT_TRUE (lyr::readWmcHeader (image, bytes.getSize(), {}, lyr::decoderKey, header).wasOk());

    std::atomic<uint8_t> cancel { 0 };
    lyr::ToneParameters tone;
    juce::String id, name;
    std::vector<lyr::WmcCatalogSample> entries;
    std::vector<lyr::BankRegion> regions;
    // The catalog starts right after the 64-byte header.
    const auto* catalog = image + 64;
    ASSERT_TRUE (lyr::readWmcCatalog (catalog, header.catalogSize, header.payloadSize, 1u << 30, &cancel,
                                      tone, id, name, entries, regions)
                     .wasOk());
    // The enciphered fixture holds five samples, the count the later decode must reproduce.
    ASSERT_EQ (entries.size(), 5u);

    cancel = 1;
    // A fresh list keeps the five entries from the first call for the payload decodes below;
    // regions is reused to show it gets cleared.
    std::vector<lyr::WmcCatalogSample> none;
    EXPECT_EQ (lyr::readWmcCatalog (catalog, header.catalogSize, header.payloadSize, 1u << 30, &cancel,
                                    tone, id, name, none, regions)
                   .getErrorMessage(),
               "Cancelled while preflighting WMC/EWMC catalog");
    EXPECT_TRUE (regions.empty()); // out lists are cleared first

    auto bank = lyr::createEmptySampleBank();
    EXPECT_EQ (lyr::decodeWmcPayload (catalog + header.catalogSize, header, entries, lyr::decoderKey, &cancel, *bank)
                   .getErrorMessage(),
               "Cancelled while decoding WMC/EWMC payload");
    // A cancelled payload decode appends no samples to the bank.
    EXPECT_TRUE (bank->samples.empty());

    cancel = 0;
    // With the flag cleared, the same entries decode all five samples into the same bank.
    EXPECT_TRUE (lyr::decodeWmcPayload (catalog + header.catalogSize, header, entries, lyr::decoderKey, &cancel, *bank).wasOk());
    EXPECT_EQ (bank->samples.size(), 5u);

    // The same payload under a key whose seed identifier differs is refused by the
    // header; decoding it anyway shows what the per-sample CRC is there for.
    auto other = lyr::createEmptySampleBank();
    // Adding one to the key stands for a key whose seed identifier differs.
    EXPECT_EQ (lyr::decodeWmcPayload (catalog + header.catalogSize, header, entries, lyr::decoderKey + 1, &cancel, *other)
                   .getErrorMessage(),
               "Sample payload CRC32 mismatch (wrong seed or corrupt data)");
}

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// Allocation failure inside a decode. Linux overcommits, so the failure is made real
// in a child process whose address space is capped just above what it already uses.
// The child is this test binary started afresh, running only this test: a forked copy
// of a process that ran other tests first keeps the heap they freed, which serves a
// large block without a new mapping, so the cap would not bite.
constexpr const char* outOfMemoryChildFile = "LYR_DECODER_OUT_OF_MEMORY_FILE";

TEST (DecoderAllocationTest, allocationFailureBecomesAMessageNotACrash)
{
    // The variable is set only in the child just before exec, so this branch runs only in the
    // capped process.
    if (const char* path = std::getenv (outOfMemoryChildFile))
    {
        const juce::File file (juce::String::fromUTF8 (path));
        juce::MemoryBlock image;

        // Exit code 2 tells the parent that the file could not be read.
        if (! file.loadFileAsData (image))
            ::_exit (2);

        // The first field of statm is the total program size in pages; if it cannot be read, it
        // stays 0 and the cap is just the 48 MiB margin.
        long pages = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld", &pages) != 1)
                pages = 0;

            std::fclose (statm);
        }

        // Room for the file image (32 MiB) but not for the decoded bank as well.
        const rlimit limit { (rlim_t) pages * (rlim_t)::getpagesize() + (48u << 20), RLIM_INFINITY };
        ::setrlimit (RLIMIT_AS, &limit);

        lyr::ComboDocument document;
        auto view = juce::Result::ok();
        // The in-memory read uses default limits, so only the address-space cap can make it fail.
        lyr::readWmcView (view, image.getData(), image.getSize(), document, {}, lyr::decoderKey);
        // A 2 GiB budget ensures that any refusal comes from allocation, not budget accounting.
        const auto outcome = decode (request (file, "synthetic.bank", 1ull << 31));

        // _exit bypasses gtest teardown and destructors, so the exit code is the child's only
        // report.
        const bool ok = view.getErrorMessage() == "Out of memory while reading WMC/EWMC view"
            && outcome.status == 5 && outcome.message == "Out of memory while decoding WMC/EWMC"
            && ! outcome.hasBank && document.sampleBank == nullptr;
        ::_exit (ok ? 0 : 1);
    }

    // 16 Mi mono 16-bit frames: 32 MiB of payload that decodes into 64 MiB of floats.
    const auto image = lyr::test::WmcImageBuilder::build ({ { 16, 1, 16 << 20, true } }, true, lyr::decoderKey);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-oom"), ".ewmc");
    ASSERT_TRUE (file.replaceWithData (image.getData(), image.getSize()));

    // The child does not run this test's assertions; it only sets the variable and execs itself.
    const auto pid = ::fork();
    ASSERT_GE (pid, 0);

    // If execl returns, the exec failed, which the parent sees as exit code 3.
    if (pid == 0)
    {
        ::setenv (outOfMemoryChildFile, file.getFullPathName().toRawUTF8(), 1);
        ::execl ("/proc/self/exe", "/proc/self/exe", "--gtest_filter=DecoderAllocationTest.allocationFailureBecomesAMessageNotACrash",
                 static_cast<char*> (nullptr));
        ::_exit (3);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    // A signal instead of an exit means the allocation failure crashed rather than becoming a
    // message.
    ASSERT_TRUE (WIFEXITED (status)) << "the child crashed";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: other messages, 2: the file could not be read, 3: no child process";

    // Without the cap the same container decodes.
    const auto outcome = decode (request (file, "synthetic.bank", 1ull << 31));
    // Shows that the child's failure came from the cap, not from the container.
    EXPECT_EQ (outcome.status, 0) << outcome.message;
    file.deleteFile();
}
#endif
} // namespace
