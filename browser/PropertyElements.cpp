/*
 * The abstract element-text source's virtual destructor, defined out of line.
 */
#include "PropertyElements.h"

PropertyElements::~PropertyElements() = default;
