#include "editor/text/EmbeddedFonts.h"

#include "editor/text/EditorResources.h"
#include "editor/text/EmbeddedTypeface.h"

namespace lyr
{
namespace
{
juce::Typeface::Ptr typefaceFor (const char* fileName)
{
    const auto bytes = findEditorResource (fileName);
    return bytes.isEmpty() ? juce::Typeface::Ptr() : EmbeddedTypeface::create (bytes.data, (size_t) bytes.size);
}

FontMetrics metricsFor (const char* fileName)
{
    const auto bytes = findEditorResource (fileName);
    return bytes.isEmpty() ? FontMetrics {} : readFontMetrics (bytes.data, (size_t) bytes.size);
}

// The set alive; it clears this itself when it goes.
EmbeddedFonts* aliveSet = nullptr;

class DefaultFontLookAndFeel final : public juce::LookAndFeel_V4, private juce::DeletedAtShutdown
{
public:
    DefaultFontLookAndFeel() = default;

    ~DefaultFontLookAndFeel() override
    {
        // Made after the desktop, so JUCE's shutdown deletes it first.
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);

        clearSingletonInstance();
    }

    // The embedded face of that family and style, else the medium face: JUCE's default
    // sans-serif, serif and monospaced names and its fall-back font all end here. Called
    // from inside JUCE's typeface cache, which keeps what it gets.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        // With no editor alive (nothing of ours draws then) a set is made for the
        // answer; the face answered outlives it.
        const auto fonts = EmbeddedFonts::acquire();
        const auto name = font.getTypefaceName();
        const auto style = font.getTypefaceStyle();

        for (auto* face : { fonts->medium.get(), fonts->light.get(), fonts->arimo.get(), fonts->cjk.get() })
            if (face != nullptr && face->getName() == name && face->getStyle() == style)
                return face;

        return fonts->medium;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DefaultFontLookAndFeel)
};

JUCE_IMPLEMENT_SINGLETON (DefaultFontLookAndFeel)
} // namespace

EmbeddedFonts::EmbeddedFonts()
    : medium (typefaceFor ("NotoSans-Medium.ttf")),
      light (typefaceFor ("NotoSans-Light.ttf")),
      arimo (typefaceFor ("Arimo-Regular.ttf")),
      cjk (typefaceFor ("NotoSansSC-Medium.ttf")),
      mediumMetrics (metricsFor ("NotoSans-Medium.ttf")),
      lightMetrics (metricsFor ("NotoSans-Light.ttf")),
      arimoMetrics (metricsFor ("Arimo-Regular.ttf")),
      cjkMetrics (metricsFor ("NotoSansSC-Medium.ttf"))
{
}

EmbeddedFonts::~EmbeddedFonts()
{
    if (aliveSet == this)
        aliveSet = nullptr;
}

EmbeddedFonts::Ptr EmbeddedFonts::acquire()
{
    installEmbeddedDefaultFonts();

    if (aliveSet == nullptr)
        aliveSet = new EmbeddedFonts();

    return aliveSet;
}

bool EmbeddedFonts::isAnyAlive() noexcept
{
    return aliveSet != nullptr;
}

void installEmbeddedDefaultFonts()
{
    // Made once per run of JUCE: it goes, and takes itself out, when JUCE shuts down.
    if (DefaultFontLookAndFeel::getInstanceWithoutCreating() == nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.setDefaultLookAndFeel (DefaultFontLookAndFeel::getInstance());
    }
}

void releaseCachedFonts()
{
    juce::Typeface::clearTypefaceCache();
}
} // namespace lyr
