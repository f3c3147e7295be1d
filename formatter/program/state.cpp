/*
 * Defines the shared state record, zeroed at start, vector_saved flags included.
 */
#include "formatter/program/state.h"

FormatterState formatter;
