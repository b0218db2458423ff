#pragma once

#include <cstdint>

namespace lyr
{
// The editor's display language. The value is what the settings file's choice maps
// to, and language n reads element n - 1 of a translation entry; English texts are
// the keys themselves.
enum class UiLanguage : std::int32_t
{
    English = 0,
    SimplifiedChinese = 1,
    Japanese = 2
};
} // namespace lyr
