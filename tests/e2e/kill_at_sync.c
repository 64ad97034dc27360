// Preloaded into the game by the save tests: the process kills itself at the N-th fsync or fdatasync
// (N from SWITCHBACK_KILL_AT_SYNC), that is at the N-th commit of its preferences store, as a power cut or a
// kill at that moment would.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static long syncs = 0;

static void countSync(void) {
    const char* at = getenv("SWITCHBACK_KILL_AT_SYNC");
    if (at && ++syncs == atol(at)) raise(SIGKILL);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    countSync();
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    countSync();
    return real(fd);
}
