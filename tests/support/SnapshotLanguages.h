#pragma once

#include "editor/text/UiLanguage.h"

namespace lyr::test
{
// A language the snapshot tools draw in, with the short name their file names end in.
struct SnapshotLanguage
{
    UiLanguage language;
    const char* slug;
};

inline constexpr SnapshotLanguage snapshotLanguages[] = { { UiLanguage::English, "en" },
                                                          { UiLanguage::SimplifiedChinese, "zh" },
                                                          { UiLanguage::Japanese, "ja" } };
} // namespace lyr::test
