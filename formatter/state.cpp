/*
 * Defines the global formatter object; static storage zeroes it before initialisers run.
 */
#include "formatter/state.h"

FormatterState formatter;
