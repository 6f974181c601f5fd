/* An LV2 plug-in that only passes MIDI through: alone, with a silent stereo
   output, or with all of Orvanthe's ports (stereo output first, MIDI, a
   latency output and six control inputs). What Orvanthe's ports cost a host,
   without Orvanthe. Built and described by scripts/ardour-footprint.sh. */
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <stdlib.h>
#include <string.h>

typedef struct
{
    const LV2_Atom_Sequence* in;
    LV2_Atom_Sequence* out;
    float* left;
    float* right;
} Thru;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features)
{
    return calloc(1, sizeof(Thru));
}

static void connect_port(LV2_Handle h, uint32_t port, void* data)
{
    Thru* t = h;
    if (port == 0) t->in = data;
    else if (port == 1) t->out = data;
    else if (port == 2) t->left = data;
    else if (port == 3) t->right = data;
}

/* Orvanthe's layout: 0-1 audio out, 2 MIDI in, 3 MIDI out, 4 latency out,
   5-10 control inputs. */
static void connect_port_like_orvanthe(LV2_Handle h, uint32_t port, void* data)
{
    Thru* t = h;
    if (port == 0) t->left = data;
    else if (port == 1) t->right = data;
    else if (port == 2) t->in = data;
    else if (port == 3) t->out = data;
    else if (port == 4 && data) *(float*)data = 0.0f;
}

static void run(LV2_Handle h, uint32_t frames)
{
    Thru* t = h;
    const uint32_t capacity = t->out->atom.size;
    if (t->in->atom.size <= capacity)
        memcpy(t->out, t->in, sizeof(LV2_Atom) + t->in->atom.size);
    else
    {
        t->out->atom.type = t->in->atom.type;
        t->out->atom.size = sizeof(LV2_Atom_Sequence_Body);
    }
    if (t->left) memset(t->left, 0, frames * sizeof(float));
    if (t->right) memset(t->right, 0, frames * sizeof(float));
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor thru = {"urn:orvanthe:bench:thru", instantiate, connect_port, NULL, run, NULL, cleanup, NULL};
static const LV2_Descriptor stereo = {"urn:orvanthe:bench:thru-stereo", instantiate, connect_port, NULL, run, NULL, cleanup, NULL};

static const LV2_Descriptor ports = {"urn:orvanthe:bench:thru-ports", instantiate, connect_port_like_orvanthe, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &thru : index == 1 ? &stereo : index == 2 ? &ports : NULL;
}
