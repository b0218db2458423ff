/*
 * An advanced parameter page that keeps only its number and paints a solid dark fill; being
 * opaque, nothing behind it needs drawing.
 */
#include "editor/ParameterPage.h"

namespace lyr
{
ProductControlPanel::ParameterPage::ParameterPage (juce::AudioProcessorValueTreeState&, LyrLookAndFeel&, int number,
                                                   const VoiceTraceFrame&, std::array<int, 4>)
    : pageNumber (number)
{
    setOpaque (true);
}

ProductControlPanel::ParameterPage::~ParameterPage() = default;

void ProductControlPanel::ParameterPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1f25));
}
} // namespace lyr
