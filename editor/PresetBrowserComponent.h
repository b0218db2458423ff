/*
 * Declares the preset browser, which keeps its own copy of the catalog and reports choices through
 * callbacks given a program number; the look-and-feel must outlive it.
 */
#pragma once

#include "editor/LyrLookAndFeel.h"
#include "editor/PresetCatalog.h"

#include <functional>

namespace lyr
{
class PresetBrowserComponent : public juce::Component
{
public:
    explicit PresetBrowserComponent (LyrLookAndFeel& lookAndFeel);
    std::function<void (int)> onAudition, onConfirm;
    std::function<void()> onCancel;
    void setCatalog (const PresetCatalog& catalog);
    void open (int currentProgram, int editorCategory);
    void setCurrentProgram (int program);
    int getCurrentProgram() const noexcept { return currentProgram; }
    void clearHover();
    void cancel();

private:
    LyrLookAndFeel& lookAndFeel;
    PresetCatalog catalog;
    // Stays -1 until open or setCurrentProgram gives a program.
    int currentProgram = -1;
};
} // namespace lyr
