#include "recognition/Recognition.h"

// Constructed during static initialisation, before the main window exists.
CRecognition g_Recognition;
