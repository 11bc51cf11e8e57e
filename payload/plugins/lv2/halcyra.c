/* Halcyra, LV2 edition: a stereo gain. */
#include <lv2/core/lv2.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

/* Applies a gain in decibels to two audio channels as an LV2 plug-in. The host finds the
   descriptor by index, instantiates it, hands over one buffer address per port through
   connect_port, and then calls run, which reads and writes through those stored pointers. */
#define HALCYRA_URI "https://ostrelmave.com/plugins/halcyra"

enum
{
    /* The values are the port indices the host passes to connect_port and must agree with the
       bundle's Turtle description. */
    PortGain,
    PortInLeft,
    PortInRight,
    PortOutLeft,
    PortOutRight,
    PortCount
};

typedef struct
{
    /* Points into host memory, so it is neither owned nor freed here. */
    const float* gain;
    const float* in[2];
    float* out[2];
} Halcyra;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char* bundlePath, const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) rate;
    (void) bundlePath;
    (void) features;
    /* Zeroed, so ports start out as NULL; a failed allocation returns NULL, which tells the host
       that instantiation failed. */
    return calloc (1, sizeof (Halcyra));
}

static void connect_port (LV2_Handle instance, uint32_t port, void* data)
{
    Halcyra* self = (Halcyra*) instance;

    switch (port)
    {
        case PortGain: self->gain = (const float*) data; break;
        case PortInLeft: self->in[0] = (const float*) data; break;
        case PortInRight: self->in[1] = (const float*) data; break;
        case PortOutLeft: self->out[0] = (float*) data; break;
        case PortOutRight: self->out[1] = (float*) data; break;
        default: break;
    }
}

static void run (LV2_Handle instance, uint32_t frames)
{
    const Halcyra* self = (const Halcyra*) instance;
    /* Read once, so the gain is constant within a block; an unconnected port means 0 dB. */
    const float db = self->gain != NULL ? *self->gain : 0.0f;
    /* Multiplying by 0.05 divides by 20: 20 dB gives 10, 0 dB gives 1. At -90 dB and below the
       output is silent. */
    const float factor = db > -90.0f ? powf (10.0f, db * 0.05f) : 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (uint32_t i = 0; i < frames; ++i)
            self->out[channel][i] = self->in[channel][i] * factor;
}

static void cleanup (LV2_Handle instance) { free (instance); }

/* The NULL slots are activate, deactivate and extension_data, which LV2 allows to be absent. */
static const LV2_Descriptor descriptor = { HALCYRA_URI, instantiate, connect_port, NULL, run, NULL, cleanup, NULL };

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : NULL; }
