// A uname() that names the machine OM_UNAME_MACHINE says, as a 64-bit ARM kernel
// names itself to the 32-bit programs it runs ("aarch64"). Preloaded into the
// armhf installer and host in the armhf root, where the emulator names the machine
// "armv7l" as a 32-bit kernel does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>

int uname (struct utsname* names)
{
    int (*real) (struct utsname*) = (int (*) (struct utsname*)) dlsym (RTLD_NEXT, "uname");
    const char* machine = getenv ("OM_UNAME_MACHINE");
    const int result = real (names);

    if (result == 0 && machine != NULL)
    {
        strncpy (names->machine, machine, sizeof (names->machine) - 1);
        names->machine[sizeof (names->machine) - 1] = 0;
    }

    return result;
}
