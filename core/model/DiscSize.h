#pragma once
// Multiplexed bytes per second of a disc stream, from the disc presets'
// defaults: what the disc size estimates of CProject multiply play lengths
// by.

namespace pixvane::model {

// discType 0 VCD, 1 SVCD, 2 DVD (any other: 0); video and audio say which
// streams the multiplex carries; pcm (DVD only) linear PCM sound instead of
// MPEG audio.
int EstimateStreamByteRate(int discType, int video, int pal, int audio, int pcm);

}  // namespace pixvane::model
