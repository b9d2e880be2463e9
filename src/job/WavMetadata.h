// The chunks of a WAV file beside its samples (LIST/INFO, bext, iXML, cue, smpl and unknown ones),
// collected from an input so that its output can carry them after its data chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

/// A position of `in_rate` frames expressed at `out_rate`: exact for whole ratios (x2, x4),
/// otherwise rounded to the nearest frame.
std::uint64_t scale_position(std::uint64_t frames, std::uint64_t in_rate, std::uint64_t out_rate);

/// Walks the chunks of the RIFF/RF64 file at `path` by their ids and sizes and returns, in file
/// order, every chunk but fmt, data, fact, ds64 and padding (JUNK, PAD) as it stands on disk (id,
/// size, body, pad byte), with the sample positions of cue and smpl and bext's TimeReference
/// scaled from `in_rate` to `out_rate` (and smpl's sample period set for `out_rate`). The walk
/// stops, keeping what it has, at the first chunk that does not fit the file; at most 1024
/// chunks and 64 MiB are taken. `ids` receives the ids taken.
std::vector<std::uint8_t> collect_metadata(const std::string& path, std::uint64_t in_rate, std::uint64_t out_rate,
                                           std::vector<std::string>& ids);

}  // namespace tavo
