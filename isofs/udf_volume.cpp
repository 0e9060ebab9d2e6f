#include "isofs/udf_volume.h"

#include "base/errors.h"

namespace IsoFs {

// UDF volumes are not read yet: a medium that also carries ISO 9660
// descriptors still loads through them.
uint32_t load_udf_volume(Media*) { return werr::not_supported; }

}  // namespace IsoFs
