// Placeholder until the sound tracks land: no track is ever opened.
#include "sound/track_setup.h"

int32_t OpenTrackCount = 0;

void OpenSoundTracks(Quorb*, uint32_t) {}
void RewindSoundTracks(Quorb*) {}
void CloseSoundTracks(Quorb* handle) { handle->MasterTrack = -1; }
extern "C" void QuorbServiceSound(void) {}
