#pragma once

#include "editor/widgets/LinkLauncher.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Whether the about page may open `url`: only when it is, character for character,
// one of five fixed addresses, the maker's support page or one of four profile pages
// on one video site. The layout text is data; this list is what keeps a changed or
// damaged layout from sending the user anywhere else. Any thread.
bool isAllowedAboutLink (const juce::String& url);

// Opens `url` with `launcher` when isAllowedAboutLink accepts it; a refused address
// never reaches the launcher. True when it was handed over. Message thread.
bool openAboutLinkIfAllowed (const juce::String& url, ILinkLauncher& launcher);
} // namespace lyr
