/* A tool module whose behaviour the request chooses, for the tests of the
 * sandbox host and of the tools. It speaks both protocols: the command is
 * the request's "parser" (Telegraf) or the first line of its "program"
 * (VRL); the payload is the first sample's data (Telegraf) or the rest of
 * the program after that line (VRL).
 *
 *   reply        writes the payload to standard output, returns from main
 *   reply-exit   writes the payload, then proc_exit(0)
 *   fail3        writes to standard output, "bad input" to standard error, exits 3
 *   loop         runs forever
 *   trap         executes an unreachable instruction
 *   clock        answers with the wall clock as "seconds.nanoseconds" (read twice)
 *   monotonic    answers with the monotonic clock as "seconds.nanoseconds"
 *   random       answers with the first eight random bytes in hex
 *   memory       tries to allocate 600 MB and answers "null" or "ok"
 *   memory-abort tries to allocate 600 MB and aborts when it cannot
 *   flood        writes 2000 bytes to standard output, reports what happened
 *                on standard error and exits 7
 *   open         tries to open /etc/passwd and exits 5 with the reason
 *   stdin        copies the request to standard error and exits 6
 *   controls     writes terminal control sequences to standard error, exits 1
 *   args         writes its arguments and environment size to standard error, exits 8
 *   sleep        sleeps ten seconds, then answers like reply
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static char *input;
static size_t input_len;

static void read_request(void) {
  size_t cap = 4096;
  input = malloc(cap);
  for (;;) {
    if (input_len + 1 >= cap) {
      cap *= 2;
      input = realloc(input, cap);
    }
    size_t n = fread(input + input_len, 1, cap - input_len - 1, stdin);
    if (n == 0) break;
    input_len += n;
  }
  input[input_len] = 0;
}

/* The unescaped string value of the first "key":"..." member, or NULL. */
static char *string_member(const char *key) {
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\":\"", key);
  const char *p = strstr(input, pattern);
  if (!p) return NULL;
  p += strlen(pattern);
  char *out = malloc(strlen(p) + 1);
  size_t n = 0;
  while (*p && *p != '"') {
    if (*p == '\\') {
      ++p;
      switch (*p) {
        case 'n': out[n++] = '\n'; break;
        case 't': out[n++] = '\t'; break;
        case 'r': out[n++] = '\r'; break;
        case 'u': {
          unsigned v = (unsigned)strtoul((char[]){p[1], p[2], p[3], p[4], 0}, NULL, 16);
          out[n++] = (char)v; /* the tests only escape ASCII */
          p += 4;
          break;
        }
        default: out[n++] = *p;
      }
      ++p;
    } else {
      out[n++] = *p++;
    }
  }
  out[n] = 0;
  return out;
}

static int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

static char *base64_decode(const char *text) {
  char *out = malloc(strlen(text) + 1);
  size_t n = 0;
  unsigned buffer = 0;
  int bits = 0;
  for (; *text; ++text) {
    int v = b64_value(*text);
    if (v < 0) continue;
    buffer = (buffer << 6) | (unsigned)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = (char)((buffer >> bits) & 0xFF);
    }
  }
  out[n] = 0;
  return out;
}

static int vrl;
static char *command;
static char *payload;

static void answer_version(const char *version) {
  if (vrl) {
    printf("{\"abi\":1,\"vector_version\":\"%s\",\"vrl_version\":\"0\",\"compiled\":true}", version);
  } else {
    printf("{\"abi\":1,\"telegraf_version\":\"%s\",\"results\":[]}", version);
  }
}

int main(void) {
  read_request();
  char *program = string_member("program");
  if (program) {
    vrl = 1;
    char *newline = strchr(program, '\n');
    payload = newline ? newline + 1 : "";
    if (newline) *newline = 0;
    command = program;
  } else {
    command = string_member("parser");
    char *data = string_member("data_b64");
    payload = data ? base64_decode(data) : "";
  }
  if (!command) command = "";

  if (!strcmp(command, "reply")) {
    fputs(payload, stdout);
    return 0;
  }
  if (!strcmp(command, "reply-exit")) {
    fputs(payload, stdout);
    fflush(stdout);
    _Exit(0);
  }
  if (!strcmp(command, "fail3")) {
    fputs("{\"abi\":1}", stdout);
    fputs("bad input\n", stderr);
    return 3;
  }
  if (!strcmp(command, "loop")) {
    volatile unsigned long counter = 0;
    for (;;) ++counter;
  }
  if (!strcmp(command, "trap")) __builtin_trap();
  if (!strcmp(command, "clock")) {
    struct timespec first, second;
    clock_gettime(CLOCK_REALTIME, &first);
    clock_gettime(CLOCK_REALTIME, &second);
    char version[64];
    snprintf(version, sizeof version, "%lld.%09ld", (long long)second.tv_sec, second.tv_nsec);
    if (first.tv_sec != second.tv_sec || first.tv_nsec != second.tv_nsec) strcat(version, " moved");
    answer_version(version);
    return 0;
  }
  if (!strcmp(command, "monotonic")) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char version[64];
    snprintf(version, sizeof version, "%lld.%09ld", (long long)now.tv_sec, now.tv_nsec);
    answer_version(version);
    return 0;
  }
  if (!strcmp(command, "random")) {
    unsigned char bytes[8];
    getentropy(bytes, sizeof bytes);
    char version[17];
    for (int i = 0; i < 8; ++i) snprintf(version + 2 * i, 3, "%02x", bytes[i]);
    answer_version(version);
    return 0;
  }
  if (!strcmp(command, "memory") || !strcmp(command, "memory-abort")) {
    /* volatile: the compiler may not drop an allocation that is only tested. */
    char *volatile big = malloc(600u << 20);
    if (big) big[0] = 1;
    if (!big && !strcmp(command, "memory-abort")) abort();
    answer_version(big ? "ok" : "null");
    return 0;
  }
  if (!strcmp(command, "flood")) {
    static char block[2000];
    memset(block, 'x', sizeof block);
    ssize_t first = write(1, block, sizeof block);
    ssize_t second = write(1, block, 10);
    fprintf(stderr, "wrote %zd bytes, then %zd: %s\n", first, second, second < 0 ? strerror(errno) : "ok");
    return 7;
  }
  if (!strcmp(command, "open")) {
    FILE *file = fopen("/etc/passwd", "r");
    fprintf(stderr, "open: %s\n", file ? "opened" : strerror(errno));
    return 5;
  }
  if (!strcmp(command, "stdin")) {
    fwrite(input, 1, input_len, stderr);
    return 6;
  }
  if (!strcmp(command, "controls")) {
    fputs("\x1b[31mred\x1b[0m\tand\r\n", stderr);
    return 1;
  }
  if (!strcmp(command, "args")) {
    int env = 0;
    for (char **e = environ; e && *e; ++e) ++env;
    fprintf(stderr, "argv[0]=%s env=%d\n", "module", env);
    return 8;
  }
  if (!strcmp(command, "sleep")) {
    sleep(10);
    fputs(payload, stdout);
    return 0;
  }
  fprintf(stderr, "unknown command %s\n", command);
  return 2;
}
