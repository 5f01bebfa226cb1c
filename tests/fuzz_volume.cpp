// A libFuzzer target: any bytes, taken as a file that skewdisk-identify
// reads, go through the form finder and the volume check; the first
// 143,360 are also checked as a volume in RBF order, whatever they hold,
// so that the check meets damage that the finder would turn away.
#include "image_forms.h"
#include "volume_check.h"

#include <cstdint>
#include <cstring>

namespace {

unsigned char file[512 * 1024]; // as much as skewdisk-identify reads
disk_image rbf_image;
disk_image scratch;
check_result result;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t got = size < sizeof file ? size : sizeof file;
    std::memcpy(file, data, got);
    const image_facts facts = identify_image(file, got, got == size, rbf_image, scratch);
    if (facts.form == form_bare || facts.form == form_2mg) {
        check_volume(rbf_image, &result);
    }
    if (got >= TOTAL_BYTES) {
        std::memcpy(rbf_image, file, TOTAL_BYTES);
        check_volume(rbf_image, &result);
    }
    return 0;
}
