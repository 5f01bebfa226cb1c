// A libFuzzer target: any bytes, taken as a file that skewdisk-identify
// reads, go through the form finder and the volume check; they are also
// read as each form in turn, as skewdisk --from reads them, so that the
// WOZ, .nib and 2MG readers meet them whatever their first bytes say; and
// the first 143,360 are checked as a volume in RBF order, whatever they
// hold, so that the check meets damage that the finder would turn away.
#include "forms/nib.h"
#include "identify/identify_image.h"
#include "rbf/volume_check.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

unsigned char file[MOST_SOURCE_BYTES + 1]; // as much as skewdisk-identify reads
identify_work work;
disk_image rbf_image;
check_result result;
form_report report;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t got = size < sizeof file ? size : sizeof file;
    std::memcpy(file, data, got);
    const image_facts facts = identify_image(file, got, got == size, work);
    if (facts.search == volume_present) {
        check_volume(work.rbf, &result, static_cast<std::uint32_t>(facts.tracks * SECTORS));
    }
    for (const disk_form form : {form_2mg, form_woz}) {
        (void)read_form(form, file, got, got == size, work.sectors, work.scratch, report);
    }
    // A .nib is only ever its exact size: the first that many bytes.
    (void)read_form(form_nib, file, got < NIB_BYTES ? got : NIB_BYTES, true, work.sectors, work.scratch, report);
    if (got >= TOTAL_BYTES) {
        std::memcpy(rbf_image, file, TOTAL_BYTES);
        check_volume(rbf_image, &result);
    }
    return 0;
}
