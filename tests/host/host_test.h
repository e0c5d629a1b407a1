/* A minimal harness for host tests: load the library as a host does, call by
 * symbol, capture what a call writes on file descriptors 1 and 2, and count
 * checks.  Header-only so that every host test is one C file. */
#ifndef TARPO_HOST_TEST_H
#define TARPO_HOST_TEST_H

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int host_passed;
static int host_failed;

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (condition) {                                                                \
      ++host_passed;                                                                \
    } else {                                                                        \
      ++host_failed;                                                                \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                               \
  } while (0)

#define CHECK_TEXT(actual, expected)                                                         \
  do {                                                                                       \
    if (strcmp((actual), (expected)) == 0) {                                                 \
      ++host_passed;                                                                         \
    } else {                                                                                 \
      ++host_failed;                                                                         \
      fprintf(stderr, "%s:%d: text differs\n  got:      [%s]\n  expected: [%s]\n", __FILE__, \
              __LINE__, (actual), (expected));                                               \
    }                                                                                        \
  } while (0)

/* Bitwise equality of doubles, so that NaN equals NaN and -0 differs from 0. */
static inline int same_double(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

static void* host_library;

static void host_open(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    exit(2);
  }
  host_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (host_library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    exit(2);
  }
}

static void* host_symbol(const char* name) {
  void* symbol = dlsym(host_library, name);
  if (symbol == NULL) {
    fprintf(stderr, "symbol %s not found\n", name);
    exit(2);
  }
  return symbol;
}

/* dlsym() gives an object pointer; ISO C converts it to a function pointer only
 * through its bytes.  Cast the result to the routine's own type. */
typedef void (*host_function)(void);
static inline host_function host_routine(const char* name) {
  void* symbol = host_symbol(name);
  host_function routine;
  memcpy(&routine, &symbol, sizeof routine);
  return routine;
}

/* What one call wrote on descriptors 1 and 2. */
#define HOST_CAPTURE_SIZE 65536
typedef struct {
  char out[HOST_CAPTURE_SIZE];
  char err[HOST_CAPTURE_SIZE];
  int saved_out, saved_err;
  FILE* file_out;
  FILE* file_err;
} host_capture;

static void capture_begin(host_capture* c) {
  fflush(stdout);
  fflush(stderr);
  c->file_out = tmpfile();
  c->file_err = tmpfile();
  c->saved_out = dup(1);
  c->saved_err = dup(2);
  dup2(fileno(c->file_out), 1);
  dup2(fileno(c->file_err), 2);
}

static void read_all(FILE* file, char* text) {
  size_t length;
  rewind(file);
  length = fread(text, 1, HOST_CAPTURE_SIZE - 1, file);
  text[length] = '\0';
  fclose(file);
}

static void capture_end(host_capture* c) {
  fflush(stdout);
  fflush(stderr);
  dup2(c->saved_out, 1);
  dup2(c->saved_err, 2);
  close(c->saved_out);
  close(c->saved_err);
  read_all(c->file_out, c->out);
  read_all(c->file_err, c->err);
}

/* Runs `call` with descriptors 1 and 2 captured into `c`. */
#define CAPTURED(c, call) \
  do {                    \
    capture_begin(c);     \
    call;                 \
    capture_end(c);       \
  } while (0)

/* A handler that records the last message it received. */
typedef struct {
  char message[1024];
  int calls;
} host_recorded_error;

static inline void host_record_error(const char* message, void* context) {
  host_recorded_error* record = (host_recorded_error*)context;
  snprintf(record->message, sizeof record->message, "%s", message);
  ++record->calls;
}

static int host_finish(void) {
  printf("%d passed, %d failed\n", host_passed, host_failed);
  dlclose(host_library);
  return host_failed == 0 ? 0 : 1;
}

#endif
