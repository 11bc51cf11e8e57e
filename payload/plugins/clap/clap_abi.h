/* The parts of the CLAP 1.x ABI that Halcyra and its load check use. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

/* Plain C structs and function-pointer tables through which a CLAP host and a plug-in library
   talk. Both sides are compiled separately, so field order, types and array sizes are the
   contract: moving or resizing one makes the other side read the wrong bytes. Control goes from
   the entry's get_factory to a factory, from its create_plugin to a clap_plugin, and from that
   table's get_extension to further tables such as the audio ports. */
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
    /* Carries no count, so the array must end with a NULL pointer. */
    const char* const* features;
} clap_plugin_descriptor;

typedef struct
{
    /* One pointer per channel, each to frames_count samples; a buffer carries 32-bit or 64-bit
       samples, so either pointer may be NULL. */
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} clap_audio_buffer;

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

/* Named ahead of its body because its own function pointers take a clap_plugin. */
typedef struct clap_plugin clap_plugin;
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
    /* Id of the port in the other direction that may share this port's buffers. */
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
    /* Untyped because the id decides which struct the result points to; the caller casts it. */
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry;
