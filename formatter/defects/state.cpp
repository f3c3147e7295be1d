/*
 * Gives formatter its static storage, so vector_saved starts out zero.
 */
#include "formatter/defects/state.h"

FormatterState formatter;
