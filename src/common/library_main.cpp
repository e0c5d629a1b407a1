// The library exports a `main` that does nothing; no routine depends on it.
#include "tarpo.h"

TARPO_API int main() { return 0; }
