#include "editor/panel/AboutLinks.h"

namespace lyr
{
namespace
{
// The same addresses stand in resources/AboutLayout.json; a link there that is not
// one of these is shown as plain text.
constexpr const char* supportPage = "https://example.com/zephra-tonecraft/support";
constexpr const char* videoProfilePrefix = "https://example.org/profile/";
constexpr const char* videoProfileIds[] = { "3187402", "5520916", "7403381", "9062745" };
} // namespace

bool isAllowedAboutLink (const juce::String& url)
{
    if (url == supportPage)
        return true;

    for (const char* id : videoProfileIds)
        if (url == juce::String (videoProfilePrefix) + id)
            return true;

    return false;
}

bool openAboutLinkIfAllowed (const juce::String& url, ILinkLauncher& launcher)
{
    if (! isAllowedAboutLink (url))
        return false;

    launcher.open (url);
    return true;
}
} // namespace lyr
