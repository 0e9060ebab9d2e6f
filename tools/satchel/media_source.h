// The media `satchel pack` stores: a directory, laid out as an ISO 9660 +
// Joliet image on the fly, or an existing .iso/.udf image used as it is.
// Either way the bytes stream into a sink; no image file is made.
#pragma once
#include <cstdint>

#include "isofs/iso_writer.h"

// Errors: the file layer's, the image writer's (123 for a name the image
// cannot hold), 14.
uint32_t stream_media(const char* source, IsoFs::IsoSink* sink, uint64_t* media_size);
