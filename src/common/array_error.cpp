#include "common/array_error.h"

Array_error::~Array_error() = default;

// If copying the text runs out of memory, std::bad_alloc escapes instead and the
// half-built Array_error is destroyed by the language.
void error(char* text) { throw Array_error(text); }
