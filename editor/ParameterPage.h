#pragma once

#include "editor/ProductControlPanel.h"

namespace lyr
{
// One of the four advanced pages. It holds no rows yet: an empty page of the right
// size. Message thread only.
class ProductControlPanel::ParameterPage : public ProductControlPanel::PageBase
{
public:
    ParameterPage (juce::AudioProcessorValueTreeState& parameters, LyrLookAndFeel& lookAndFeel, int pageNumber,
                   const VoiceTraceFrame& traceFrame, std::array<int, 4> speakerPairIndices);
    ~ParameterPage() override;

    void refreshFromParameters() override {}
    void paint (juce::Graphics& g) override;

    int getPageNumber() const noexcept { return pageNumber; }

private:
    int pageNumber;
};
} // namespace lyr
