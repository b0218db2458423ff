/*
 * Tests whether a path is an existing regular file, using stat's S_ISREG outside Windows and
 * existsAsFile on Windows.
 */
#include "library/RegularFile.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace lyr
{
bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}
} // namespace lyr
