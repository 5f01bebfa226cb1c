#include "nib_image.h"
