// Preloaded into the game by the save tests: the process kills itself at the N-th fsync or fdatasync
// of a file of its preferences store (N from SWITCHBACK_KILL_AT_SYNC), that is at the N-th commit of the
// store, as a power cut or a kill at that moment would. Other files (the social service's own store) do not
// count.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long syncs = 0;

static int isPreferencesFile(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return 0;
    path[n] = '\0';
    return strstr(path, "/preferences.db") != NULL;
}

static void countSync(int fd) {
    const char* at = getenv("SWITCHBACK_KILL_AT_SYNC");
    if (at && isPreferencesFile(fd) && ++syncs == atol(at)) raise(SIGKILL);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    countSync(fd);
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    countSync(fd);
    return real(fd);
}
