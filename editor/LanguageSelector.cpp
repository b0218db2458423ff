/*
 * Holds the look-and-feel by reference; setting the language only repaints.
 */
#include "editor/LanguageSelector.h"

namespace lyr
{
LanguageSelector::LanguageSelector (LyrLookAndFeel& laf) : lookAndFeel (laf) {}
void LanguageSelector::setLanguage() { repaint(); }
} // namespace lyr
