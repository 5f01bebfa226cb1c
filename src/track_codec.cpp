#include "track_codec.h"
