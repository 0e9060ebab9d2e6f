// The ISO 9660 volume reader for primary, supplementary (Joliet) and enhanced
// volume descriptors.
#pragma once
#include <cstdint>

namespace IsoFs {

class Media;

enum class DescriptorKind : uint8_t { primary = 1, supplementary = 2, enhanced = 3 };

// Loads the volume described by one 2048-byte descriptor found at byte
// offset on the medium, as a root named name under ".$media" that becomes
// the default root. A descriptor whose escape sequences select no encoding
// we read is ignored. Errors: 0 (also when ignored), 14.
uint32_t load_mbn_volume(Media* media, const char* name, const uint8_t* descriptor, uint64_t offset,
                         DescriptorKind kind);

}  // namespace IsoFs
