#include "woz_image.h"
