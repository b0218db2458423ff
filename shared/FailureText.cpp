#include "shared/FailureText.h"

#include <new>

namespace lyr
{
juce::String describeCurrentFailure (const juce::String& operation)
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return "Out of memory while " + operation;
    }
    catch (...)
    {
        return "Unexpected failure while " + operation;
    }
}
} // namespace lyr
