/* Halcyra, CLAP edition: a stereo gain written against the CLAP 1.x ABI. */
#include "clap_abi.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

/* Exposes one CLAP plug-in through a single exported symbol, clap_entry, which this macro keeps
   visible even when the build hides symbols by default. The host asks the entry for the factory,
   the factory for the descriptor and then for an instance, and calls the instance through the
   pointers factoryCreate fills in. Instances hold no state of their own: the descriptor and tables
   are static and shared, and processing copies the first input port to the first output port. */
#define EXPORT __attribute__ ((visibility ("default")))

enum
{
    processContinue = 1,
    portIsMain = 1
};

#if ! defined(HALCYRA_NAME) || ! defined(HALCYRA_VERSION) || ! defined(HALCYRA_VERSION_TAG)
#    error "HALCYRA_NAME, HALCYRA_VERSION, HALCYRA_VERSION_TAG: the plug-in's name, version and version tag, given by the build"
#endif

/* An installer reads the version from the file with this tag, without loading the library. */
__attribute__ ((used)) static const char versionTag[] = HALCYRA_VERSION_TAG HALCYRA_VERSION;

/* The closing NULL marks the end of the list for the host. */
static const char* const features[] = { "audio-effect", "utility", "stereo", NULL };

/* Initialised by position, so the strings must stay in the order of clap_plugin_descriptor's
   fields; several share a type, and a swap would compile unnoticed. */
static const clap_plugin_descriptor descriptor = { { 1, 1, 0 },
                                                   "com.ostrelmave.halcyra",
                                                   HALCYRA_NAME,
                                                   "Ostrel Mave",
                                                   "https://ostrelmave.com/plugins/halcyra",
                                                   "https://docs.ostrelmave.com/halcyra/Halcyra-Manual.pdf",
                                                   "https://ostrelmave.com/support",
                                                   HALCYRA_VERSION,
                                                   "A stereo gain",
                                                   features };

static bool pluginInit (const clap_plugin* plugin)
{
    (void) plugin;
    return true;
}
/* Pairs with the calloc in factoryCreate; the cast only drops const. The pointer is dead
   afterwards, while the static descriptor it referred to lives on. */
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

static int32_t pluginProcess (const clap_plugin* plugin, const clap_process* process)
{
    (void) plugin;

    /* Either count may be zero, and then there is no element 0 to look at. */
    if (process->audio_inputs_count > 0 && process->audio_outputs_count > 0)
    {
        const clap_audio_buffer* in = &process->audio_inputs[0];
        const clap_audio_buffer* out = &process->audio_outputs[0];

        /* Stops at the smaller channel count: with 2 channels in and 1 out, only channel 0 is
           copied. A channel is skipped when the host processes in place, since memcpy must not be
           given overlapping memory, and when 32-bit data is absent. */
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
    /* One port in each direction, so portGet accepts index 0 only, for input and output alike. */
    return 1;
}

static bool portGet (const clap_plugin* plugin, uint32_t index, bool isInput, clap_audio_port_info* info)
{
    (void) plugin;

    if (index != 0)
        return false;

    /* Clears the tail of the 256-byte name and any field not set below. */
    memset (info, 0, sizeof (*info));
    /* Both ports have index 0 in their own direction, so the ids must differ to tell them apart:
       input is 0, output is 1. */
    info->id = isInput ? 0 : 1;
    strcpy (info->name, isInput ? "Input" : "Output");
    info->flags = portIsMain;
    info->channel_count = 2;
    info->port_type = "stereo";
    /* Each port names the other's id, which lets the host use one buffer for both; pluginProcess
       then finds equal pointers and copies nothing. */
    info->in_place_pair = isInput ? 1 : 0;
    return true;
}

static const clap_plugin_audio_ports audioPorts = { portCount, portGet };

static const void* pluginExtension (const clap_plugin* plugin, const char* id)
{
    (void) plugin;
    /* Compares text, not addresses, because the host passes its own copy of the id. NULL tells it
       that an extension is not supported. */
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

static const clap_plugin* factoryCreate (const clap_plugin_factory* factory, const void* host, const char* id)
{
    (void) factory;
    (void) host;

    /* The id must match the descriptor's exactly; an unknown or NULL id yields no instance. */
    if (id == NULL || strcmp (id, descriptor.id) != 0)
        return NULL;

    /* Zeroed, so plugin_data, which is not set below, stays NULL. The caller owns the result and
       gives it back through destroy. */
    clap_plugin* plugin = calloc (1, sizeof (clap_plugin));

    if (plugin == NULL)
        return NULL;

    /* The host calls through these pointers without checking them, so a function added to
       clap_plugin needs its line here too. */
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
/* The only factory id answered; for others the host gets NULL. */
static const void* entryFactory (const char* id) { return strcmp (id, "clap.plugin-factory") == 0 ? &factory : NULL; }

/* The host looks this symbol up by name after loading the library, so neither the name nor the
   export may change. */
EXPORT const clap_plugin_entry clap_entry = { { 1, 1, 0 }, entryInit, entryDeinit, entryFactory };
