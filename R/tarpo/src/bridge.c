/* The C side of the R package: what `.C` cannot do by itself.
 *
 *   - It installs an error handler in libTarpo (through the library's own
 *     tarpo_set_error_handler) that records a failure's text, so that the R
 *     wrappers can turn it into an R error after the call.
 *   - It calls the value routines, which take doubles by value and return a
 *     double, over whole vectors.
 *
 * The library itself is loaded by dyn.load() in R; the bridge only takes a
 * second reference to the same handle (RTLD_NOLOAD never loads a new copy).
 *
 * R evaluates all R code, and so every .C call, on its one main thread, so the
 * recorded failure lives in a plain static buffer: no lock and no per-thread
 * storage are needed. */
#include <R_ext/Rdynload.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef void (*error_handler)(const char* message, void* context);
typedef void (*set_handler_routine)(error_handler handler, void* context);
typedef double (*value1_routine)(double);
typedef double (*value2_routine)(double, double);
typedef double (*value3_routine)(double, double, double);
typedef void (*cond_routine)(double, double, double, double, double, double*, double*);
typedef void (*any_function)(void);

static void* library_handle;
static set_handler_routine set_handler;

/* The first failure since the last take; later ones of the same call are dropped. */
static char failure_text[512];
static int failure_recorded;

static void record_failure(const char* message, void* context) {
  (void)context;
  if (failure_recorded) return;
  snprintf(failure_text, sizeof failure_text, "%s", message);
  failure_recorded = 1;
}

/* dlsym() gives an object pointer; ISO C converts it to a function pointer only
 * through its bytes. */
static any_function find_function(const char* symbol) {
  any_function function = NULL;
  void* address = library_handle == NULL ? NULL : dlsym(library_handle, symbol);
  if (address != NULL) memcpy(&function, &address, sizeof function);
  return function;
}

/* Restores the library's default report and drops the bridge's reference.  Runs
 * before the bridge is unloaded, so that the library never calls a handler
 * whose code is gone. */
static void detach(void) {
  if (set_handler != NULL) set_handler(NULL, NULL);
  if (library_handle != NULL) dlclose(library_handle);
  set_handler = NULL;
  library_handle = NULL;
  failure_recorded = 0;
}

/* status: 0 attached, 1 the library at `path` is not loaded, 2 it has no error hook. */
static void tarpo_r_attach(char** path, int* status) {
  void* handle = dlopen(path[0], RTLD_NOW | RTLD_NOLOAD);
  if (handle == NULL) {
    *status = 1;
    return;
  }
  void* hook = dlsym(handle, "tarpo_set_error_handler");
  if (hook == NULL) {
    dlclose(handle);
    *status = 2;
    return;
  }
  detach();
  library_handle = handle;
  memcpy(&set_handler, &hook, sizeof set_handler);
  set_handler(record_failure, NULL);
  *status = 0;
}

static void tarpo_r_detach(void) { detach(); }

static void tarpo_r_clear_failure(void) { failure_recorded = 0; }

/* The cheap test after every call; the text is fetched only when there is one. */
static void tarpo_r_failure_pending(int* pending) { *pending = failure_recorded; }

/* Takes (and clears) the recorded failure: *recorded becomes 1 and the text is
 * copied into text[0], within the length of the string R passed there. */
static void tarpo_r_take_failure(int* recorded, char** text) {
  *recorded = failure_recorded;
  if (failure_recorded) {
    const size_t capacity = strlen(text[0]);
    const size_t length = strlen(failure_text);
    const size_t kept = length < capacity ? length : capacity;
    memcpy(text[0], failure_text, kept);
    text[0][kept] = '\0';
  }
  failure_recorded = 0;
}

/* out[i] = f(a[i]), f(a[i], b[i]) or f(a[i], b[i], c[i]) by `arity`; R recycles
 * the arguments to the common length *n first.  *n becomes -1 when the library
 * has no such symbol. */
static void tarpo_r_value(char** symbol, int* arity, int* n, double* a, double* b, double* c,
                          double* out) {
  any_function function = find_function(symbol[0]);
  if (function == NULL) {
    *n = -1;
    return;
  }
  const int count = *n;
  if (*arity == 1) {
    value1_routine f = (value1_routine)function;
    for (int i = 0; i < count; ++i) out[i] = f(a[i]);
  } else if (*arity == 2) {
    value2_routine f = (value2_routine)function;
    for (int i = 0; i < count; ++i) out[i] = f(a[i], b[i]);
  } else {
    value3_routine f = (value3_routine)function;
    for (int i = 0; i < count; ++i) out[i] = f(a[i], b[i], c[i]);
  }
}

/* The conditional probability routine over vectors of its five arguments. */
static void tarpo_r_cond(char** symbol, int* n, double* u, double* v, double* w, double* outer,
                         double* inner, double* prob, double* probDeriv) {
  any_function function = find_function(symbol[0]);
  if (function == NULL) {
    *n = -1;
    return;
  }
  cond_routine f = (cond_routine)function;
  const int count = *n;
  for (int i = 0; i < count; ++i) f(u[i], v[i], w[i], outer[i], inner[i], &prob[i], &probDeriv[i]);
}

static const R_CMethodDef c_methods[] = {
    {"tarpo_r_attach", (DL_FUNC)&tarpo_r_attach, 2, NULL},
    {"tarpo_r_detach", (DL_FUNC)&tarpo_r_detach, 0, NULL},
    {"tarpo_r_clear_failure", (DL_FUNC)&tarpo_r_clear_failure, 0, NULL},
    {"tarpo_r_failure_pending", (DL_FUNC)&tarpo_r_failure_pending, 1, NULL},
    {"tarpo_r_take_failure", (DL_FUNC)&tarpo_r_take_failure, 2, NULL},
    {"tarpo_r_value", (DL_FUNC)&tarpo_r_value, 7, NULL},
    {"tarpo_r_cond", (DL_FUNC)&tarpo_r_cond, 9, NULL},
    {NULL, NULL, 0, NULL},
};

void R_init_tarpo(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, NULL, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

void R_unload_tarpo(DllInfo* dll) {
  (void)dll;
  detach();
}
