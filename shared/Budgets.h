#pragma once

#include <cstdint>

namespace lyr::budgets
{
inline constexpr uint64_t mebibyte = 1048576u;

// The resident estimate all sample banks of one instance may reach together: the bank
// store's enforced budget and the budget a preset activation stages its bank with.
inline constexpr uint64_t instanceBankBytes = 512 * mebibyte;

// The stored project sources the preset library keeps resident.
inline constexpr uint64_t libraryResidentBytes = 512 * mebibyte;

// The largest container or project image a reader accepts.
inline constexpr uint64_t largestImageBytes = 512 * mebibyte;
} // namespace lyr::budgets
