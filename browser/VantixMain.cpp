// The vantix program: the toolkit's own entry point runs the application
// object, after checking that the program and the toolkit were built with
// matching options.
#include "Vantix.h"

wxIMPLEMENT_APP(Vantix);
