/* Halcyra, CLAP edition: a stereo gain written against the CLAP 1.x ABI. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Gives a CLAP host one audio effect that hands its input through to the output unchanged. The
   host looks up clap_entry, asks it for the factory, and the factory allocates an instance and
   fills in the function pointers through which later calls arrive. An instance holds no audio
   state, so activating, starting, stopping and resetting have nothing to do, and the descriptor,
   port table and factory are constants shared between instances. The ABI's structs are declared by
   hand, so field order and types have to match what the host was built with. */
#define EXPORT __attribute__ ((visibility ("default")))

typedef struct
{
    uint32_t major, minor, revision;
} clap_version;

typedef struct
{
    clap_version version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* plugin_version;
    const char* description;
    const char* const* features;
} clap_plugin_descriptor;

/* data32 and data64 are arrays of channel pointers, channel_count long; pluginProcess touches only
   data32. */
typedef struct
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} clap_audio_buffer;

/* One block of audio: each channel of a buffer holds frames_count samples, and the two port counts
   give the lengths of the buffer arrays. */
typedef struct
{
    int64_t steady_time;
    uint32_t frames_count;
    const void* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const void* in_events;
    const void* out_events;
} clap_process;

typedef struct clap_plugin clap_plugin;
/* The host reaches these pointers by their offset, so swapping two members would make it call the
   wrong function without any compile error. */
struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool (*init) (const clap_plugin*);
    void (*destroy) (const clap_plugin*);
    bool (*activate) (const clap_plugin*, double, uint32_t, uint32_t);
    void (*deactivate) (const clap_plugin*);
    bool (*start_processing) (const clap_plugin*);
    void (*stop_processing) (const clap_plugin*);
    void (*reset) (const clap_plugin*);
    int32_t (*process) (const clap_plugin*, const clap_process*);
    const void* (*get_extension) (const clap_plugin*, const char*);
    void (*on_main_thread) (const clap_plugin*);
};

typedef struct
{
    uint32_t id;
    char name[256];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    uint32_t in_place_pair;
} clap_audio_port_info;

typedef struct
{
    uint32_t (*count) (const clap_plugin*, bool is_input);
    bool (*get) (const clap_plugin*, uint32_t index, bool is_input, clap_audio_port_info* info);
} clap_plugin_audio_ports;

typedef struct clap_plugin_factory clap_plugin_factory;
struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory*);
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory*, uint32_t);
    const clap_plugin* (*create_plugin) (const clap_plugin_factory*, const void* host, const char* id);
};

typedef struct
{
    clap_version version;
    bool (*init) (const char* path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry;

enum
{
    processContinue = 1,
    /* A flag bit for clap_audio_port_info, while the value above is a status returned from
       process; they share the number 1 but are unrelated. */
    portIsMain = 1
};

/* No count travels with this list, so the closing NULL is what ends it for the host. */
static const char* const features[] = { "audio-effect", "utility", "stereo", NULL };

/* Instances point at this descriptor instead of copying it, which works because it lives as long
   as the library is loaded. factoryCreate matches the host's request against the id given here. */
static const clap_plugin_descriptor descriptor = { { 1, 1, 0 },
                                                   "com.ostrelmave.halcyra",
                                                   "Halcyra",
                                                   "Ostrel Mave",
                                                   "https://ostrelmave.com/plugins/halcyra",
                                                   "https://docs.ostrelmave.com/halcyra/Halcyra-Manual.pdf",
                                                   "https://ostrelmave.com/support",
                                                   "1.0.4",
                                                   "A stereo gain",
                                                   features };

static bool pluginInit (const clap_plugin* plugin)
{
    (void) plugin;
    return true;
}
/* Releases the single block that factoryCreate allocated; the instance owns nothing else. The cast
   is needed because the ABI passes the plugin as const. */
static void pluginDestroy (const clap_plugin* plugin) { free ((void*) plugin); }
static bool pluginActivate (const clap_plugin* plugin, double rate, uint32_t minFrames, uint32_t maxFrames)
{
    (void) plugin;
    (void) rate;
    (void) minFrames;
    (void) maxFrames;
    return true;
}
static void pluginDeactivate (const clap_plugin* plugin) { (void) plugin; }
static bool pluginStart (const clap_plugin* plugin)
{
    (void) plugin;
    return true;
}
static void pluginStop (const clap_plugin* plugin) { (void) plugin; }
static void pluginReset (const clap_plugin* plugin) { (void) plugin; }
static void pluginMainThread (const clap_plugin* plugin) { (void) plugin; }

/* Copies the first input port to the first output port and leaves further ports alone. A block
   with no input or no output port is accepted and does nothing. */
static int32_t pluginProcess (const clap_plugin* plugin, const clap_process* process)
{
    (void) plugin;

    if (process->audio_inputs_count > 0 && process->audio_outputs_count > 0)
    {
        const clap_audio_buffer* in = &process->audio_inputs[0];
        const clap_audio_buffer* out = &process->audio_outputs[0];

        /* Only channels present on both sides are copied: 2 in and 1 out copies channel 0 alone.
           Equal pointers mean the host is processing in place, so the samples are already there,
           and memcpy must not be given overlapping memory. */
        for (uint32_t c = 0; c < in->channel_count && c < out->channel_count; ++c)
            if (in->data32 != NULL && out->data32 != NULL && in->data32[c] != out->data32[c])
                memcpy (out->data32[c], in->data32[c], process->frames_count * sizeof (float));
    }

    return processContinue;
}

static uint32_t portCount (const clap_plugin* plugin, bool isInput)
{
    (void) plugin;
    (void) isInput;
    return 1;
}

/* Serves the one port that portCount reports per direction. Any index but 0 returns false before
   info is written to. */
static bool portGet (const clap_plugin* plugin, uint32_t index, bool isInput, clap_audio_port_info* info)
{
    (void) plugin;

    if (index != 0)
        return false;

    memset (info, 0, sizeof (*info));
    info->id = isInput ? 0 : 1;
    strcpy (info->name, isInput ? "Input" : "Output");
    info->flags = portIsMain;
    info->channel_count = 2;
    info->port_type = "stereo";
    /* Names the id of the opposite port, input 0 with output 1, so the host may give both the same
       buffer; pluginProcess handles that case by skipping the copy. */
    info->in_place_pair = isInput ? 1 : 0;
    return true;
}

static const clap_plugin_audio_ports audioPorts = { portCount, portGet };

static const void* pluginExtension (const clap_plugin* plugin, const char* id)
{
    (void) plugin;
    /* An id other than this one gets NULL, which tells the host that the extension is not
       supported. */
    return strcmp (id, "clap.audio-ports") == 0 ? &audioPorts : NULL;
}

static uint32_t factoryCount (const clap_plugin_factory* factory)
{
    (void) factory;
    return 1;
}

static const clap_plugin_descriptor* factoryDescriptor (const clap_plugin_factory* factory, uint32_t index)
{
    (void) factory;
    return index == 0 ? &descriptor : NULL;
}

/* Returns a new instance, or NULL for a missing or unknown id or when memory runs out. The host
   calls init afterwards through the returned struct and ends with destroy, which frees it. */
static const clap_plugin* factoryCreate (const clap_plugin_factory* factory, const void* host, const char* id)
{
    (void) factory;
    (void) host;

    if (id == NULL || strcmp (id, descriptor.id) != 0)
        return NULL;

    /* Zeroed memory leaves plugin_data null, as no per-instance data is kept. */
    clap_plugin* plugin = calloc (1, sizeof (clap_plugin));

    if (plugin == NULL)
        return NULL;

    plugin->desc = &descriptor;
    plugin->init = pluginInit;
    plugin->destroy = pluginDestroy;
    plugin->activate = pluginActivate;
    plugin->deactivate = pluginDeactivate;
    plugin->start_processing = pluginStart;
    plugin->stop_processing = pluginStop;
    plugin->reset = pluginReset;
    plugin->process = pluginProcess;
    plugin->get_extension = pluginExtension;
    plugin->on_main_thread = pluginMainThread;
    return plugin;
}

static const clap_plugin_factory factory = { factoryCount, factoryDescriptor, factoryCreate };

static bool entryInit (const char* path)
{
    (void) path;
    return true;
}
static void entryDeinit (void) {}
static const void* entryFactory (const char* id) { return strcmp (id, "clap.plugin-factory") == 0 ? &factory : NULL; }

/* The symbol the host looks up by name after loading the library, so it must stay visible even
   when the build hides symbols by default. */
EXPORT const clap_plugin_entry clap_entry = { { 1, 1, 0 }, entryInit, entryDeinit, entryFactory };
