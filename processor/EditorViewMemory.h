#pragma once

#include <array>

namespace lyr
{
// Where the instance's editor stood when it closed: the control panel's page and the
// section each advanced page showed, so that the next editor of the same instance
// opens there. It lives only as long as the instance (it is no part of the host
// state and no user setting).
//
// Threads: message thread only; the editor reads it when it opens and writes it when
// it closes.
struct EditorViewMemory
{
    static constexpr int numPages = 5;

    int page = 0;                          // 0: BASIC, 1..4: the advanced pages
    std::array<int, numPages> sections {}; // the section tab chosen on each page
};
} // namespace lyr
