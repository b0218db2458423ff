#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// The bytes of one of the editor's embedded resources. They are constant and live as
// long as the module.
struct EditorResourceBytes
{
    const char* data = nullptr;
    int size = 0;

    bool isEmpty() const noexcept { return data == nullptr || size <= 0; }
};

// The first entry of the editor's resource table, in table order, whose file name is
// exactly `fileName` (letter case and all): a name that merely ends with it, or
// differs in case, finds nothing. Empty when there is none. Any thread.
EditorResourceBytes findEditorResource (const juce::String& fileName);

// The embedded JSON text with that file name, parsed; void when there is none, when
// it is empty or when it does not parse. Any thread.
juce::var loadEmbeddedJson (const juce::String& fileName);
} // namespace lyr
