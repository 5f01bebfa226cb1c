// Writes examples/os9-example.dsk to standard output: the tests' small
// tree volume, named EXAMPLE, in Apple ][ "The Mill" order, as an emulator
// would hold it.
#include "test_image.h"
#include "test_tree.h"

#include <cstdio>
#include <cstring>

int main()
{
    auto rbf = new_image();
    auto apple = new_image();
    build_test_tree(rbf->data, "EXAMPLE");
    put_path_options(rbf->data);
    constexpr char TEXT[] = "An OS-9 volume made by skewdisk's tests, to try skewdisk on.\r";
    std::memcpy(lsn(rbf->data, 12), TEXT, sizeof TEXT - 1); // README's data
    put_big_endian(lsn(rbf->data, TREE_README) + 9, sizeof TEXT - 1, 4);
    convert_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES);
    return std::fwrite(apple->data, TOTAL_BYTES, 1, stdout) == 1 && std::fflush(stdout) == 0 ? 0 : 1;
}
