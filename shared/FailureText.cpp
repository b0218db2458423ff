/*
 * Sorts the exception currently being handled by rethrowing it inside a local try, either as an
 * allocation failure or as anything else. It then either words the failure for a report or answers
 * only that yes-or-no question.
 */
#include "shared/FailureText.h"

#include <new>

namespace lyr
{
juce::String describeCurrentFailure (const juce::String& operation, FailureWording wording)
{
    const bool sentence = wording == FailureWording::sentence;

    try
    {
        // With no exception being handled, there is nothing to rethrow and std::terminate runs.
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return (sentence ? "Out of memory while " : "out of memory while ") + operation;
    }
    catch (...)
    {
        if (sentence)
            return "Unexpected failure while " + operation;

        return (wording == FailureWording::clauseWithException ? "unexpected exception while "
                                                               : "unexpected failure while ")
            + operation;
    }
}

bool currentFailureIsOutOfMemory() noexcept
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace lyr
