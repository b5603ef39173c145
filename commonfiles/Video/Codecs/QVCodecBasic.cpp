/*
 * Hides a decoder's last result and restarts its counter at random.
 */
#include "Video/Codecs/QVCodecBasic.h"

#include "System/Random.h"

void CQVDecoderBasic::Reset()
{
    Restart(Random32());
}
