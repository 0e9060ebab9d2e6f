// The UDF volume reader.
#pragma once
#include <cstdint>

namespace IsoFs {

class Media;

// Loads the UDF volume of the medium as the root "udf" under ".$media",
// which becomes the default root. Errors: 0, 11, 14, the source's.
uint32_t load_udf_volume(Media* media);

}  // namespace IsoFs
