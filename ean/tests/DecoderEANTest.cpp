#include "ean/DecoderEAN.h"
#include <gtest/gtest.h>
