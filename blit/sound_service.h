// Long table rebuilds keep the sound flowing through the service that the
// decoder installs (QuorbBlitSetSoundService); without one they do nothing.
#pragma once

void ServiceSoundDuringBlit();
