/* Loads a CLAP library as a host does and takes its plug-in through one life:
   clap_entry, the plug-in factory, create, init, activate, one processed block,
   deactivate, destroy. Prints each step; exits 0 only when every step worked
   and the block came out as it went in (Halcyra's gain starts at 0 dB).

   usage: clap-probe LIBRARY */
#include "clap_abi.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

enum
{
    frames = 256
};

/* The host side of the ABI, as much as a plug-in may ask of it. */
typedef struct clap_host clap_host;
/* The plug-in reads this struct by its memory layout, so the fields must keep the order and types
   that the CLAP ABI gives them. */
struct clap_host
{
    clap_version version;
    void* host_data;
    const char *name, *vendor, *url, *host_version;
    const void* (*get_extension) (const clap_host*, const char*);
    void (*request_restart) (const clap_host*);
    void (*request_process) (const clap_host*);
    void (*request_callback) (const clap_host*);
};

typedef struct
{
    void* ctx;
    uint32_t (*size) (const void*);
    const void* (*get) (const void*, uint32_t);
} clap_input_events;

typedef struct
{
    void* ctx;
    bool (*try_push) (const void*, const void*);
} clap_output_events;

/* Answers NULL for every id, which in CLAP means that the host lacks the extension, so the plug-in
   has to manage with the core calls alone. */
static const void* noExtension (const clap_host* host, const char* id)
{
    (void) host;
    (void) id;
    return NULL;
}
static void noRequest (const clap_host* host) { (void) host; }
/* With a count of 0 no index is valid for noEvent, whose NULL only fills the pointer. */
static uint32_t noEvents (const void* list)
{
    (void) list;
    return 0;
}
static const void* noEvent (const void* list, uint32_t index)
{
    (void) list;
    (void) index;
    return NULL;
}
static bool dropEvent (const void* list, const void* event)
{
    (void) list;
    (void) event;
    return true;
}

static int fail (const char* step)
{
    printf ("FAILED: %s\n", step);
    return 1;
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: clap-probe LIBRARY");

    /* RTLD_NOW binds every function symbol at once, so an unresolved one fails here, where dlerror
       can tell of it, and not in the middle of a later call. */
    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == NULL)
    {
        printf ("dlopen: %s\n", dlerror());
        return fail ("dlopen");
    }

    const clap_plugin_entry* entry = (const clap_plugin_entry*) dlsym (library, "clap_entry");

    if (entry == NULL || ! entry->init (argv[1]))
        return fail ("clap_entry");

    printf ("clap_entry: CLAP %u.%u.%u\n", entry->version.major, entry->version.minor, entry->version.revision);
    const clap_plugin_factory* factory = (const clap_plugin_factory*) entry->get_factory ("clap.plugin-factory");

    /* At least one plug-in must exist, because index 0 is read next. */
    if (factory == NULL || factory->get_plugin_count (factory) < 1)
        return fail ("plug-in factory");

    const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor (factory, 0);
    printf ("factory: %u plug-in(s); %s \"%s\" by %s, version %s\n", factory->get_plugin_count (factory), descriptor->id, descriptor->name,
            descriptor->vendor, descriptor->plugin_version);

    /* Lives in main's frame, so the pointer handed to create_plugin stays valid until after
       destroy. */
    const clap_host host = {
        { 1, 1, 0 }, NULL, "clap-probe", "om_installer tests", "", "1.0", noExtension, noRequest, noRequest, noRequest
    };
    const clap_plugin* plugin = factory->create_plugin (factory, &host, descriptor->id);

    if (plugin == NULL || ! plugin->init (plugin))
        return fail ("create");

    /* Allows blocks of 1 to 256 frames; the one block sent below is the largest allowed. */
    if (! plugin->activate (plugin, 48000.0, 1, frames) || ! plugin->start_processing (plugin))
        return fail ("activate");

    float inLeft[frames], inRight[frames], outLeft[frames], outRight[frames];

    for (int i = 0; i < frames; ++i)
    {
        /* A ramp that repeats every 32 frames: -0.5 at i = 0, 0 at 16, 0.46875 at 31. The right
           channel is its negative, so swapped channels would show. */
        inLeft[i] = (float) (i % 32) / 32.0f - 0.5f;
        inRight[i] = -inLeft[i];
        /* Zeroed outputs differ from the ramp, so a plug-in that writes nothing cannot pass. */
        outLeft[i] = outRight[i] = 0.0f;
    }

    float* inputs[2] = { inLeft, inRight };
    float* outputs[2] = { outLeft, outRight };
    const clap_audio_buffer input = { inputs, NULL, 2, 0, 0 };
    clap_audio_buffer output = { outputs, NULL, 2, 0, 0 };
    const clap_input_events inEvents = { NULL, noEvents, noEvent };
    const clap_output_events outEvents = { NULL, dropEvent };
    const clap_process process = { -1, frames, NULL, &input, &output, 1, 1, &inEvents, &outEvents };

    const int32_t status = plugin->process (plugin, &process);
    /* Compares bytes, not values: at frame 16 the right input is -0.0f, and an output of +0.0f
       there would count as different. */
    const int same = memcmp (inLeft, outLeft, sizeof (inLeft)) == 0 && memcmp (inRight, outRight, sizeof (inRight)) == 0;
    printf ("process: status %d, %d frames, output %s input\n", (int) status, frames, same ? "equals" : "differs from");

    /* CLAP's error status is 0, so only a positive status counts as processed. */
    if (status <= 0 || ! same)
        return fail ("process");

    /* Takes down in the reverse order of the set-up; dlclose comes last because the calls before
       it run code inside the library. */
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();
    dlclose (library);
    printf ("destroy: done\n");
    return 0;
}
