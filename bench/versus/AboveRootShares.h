#pragma once

namespace lyr::bench
{
// lyr_bench_versus --above-root: for every factory program, the share of the dense
// passage's notes (bundle/BundlePlaying.h) that read above their sample's root and
// above its source rate, and 16 keys for the held-voice case, half of them above.
int printAboveRootShares();
} // namespace lyr::bench
