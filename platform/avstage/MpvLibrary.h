#pragma once
// libmpv's entry points, loaded with libmpv the first time a clip is opened
// or recorded, not with this library: libmpv brings some two hundred media
// libraries along, whose loading every start of the program (and of every
// process linked with this library) would otherwise pay, playing or not.
#include <mpv/client.h>
#include <mpv/render.h>

namespace Avstage {

// The entry points this library calls, each by its name without "mpv_".
#define AVSTAGE_MPV_ENTRY_POINTS(X)                                                                        \
    X(create)                                                                                              \
    X(initialize)                                                                                          \
    X(terminate_destroy)                                                                                   \
    X(set_option_string)                                                                                   \
    X(set_property_string)                                                                                 \
    X(get_property)                                                                                        \
    X(get_property_string)                                                                                 \
    X(observe_property)                                                                                    \
    X(command)                                                                                             \
    X(wait_event)                                                                                          \
    X(set_wakeup_callback)                                                                                 \
    X(free)                                                                                                \
    X(render_context_create)                                                                               \
    X(render_context_set_update_callback)                                                                  \
    X(render_context_update)                                                                               \
    X(render_context_render)                                                                               \
    X(render_context_free)

struct MpvLibrary
{
#define AVSTAGE_MPV_FIELD(name) decltype(&::mpv_##name) name;
    AVSTAGE_MPV_ENTRY_POINTS(AVSTAGE_MPV_FIELD)
#undef AVSTAGE_MPV_FIELD
};

// libmpv's entry points, loaded on the first call; null when libmpv (or one
// of these entry points) cannot be loaded, which the log tells once. A core
// is only ever made through a library that loaded, so code holding a core's
// handle may take the entry points as there.
const MpvLibrary *Mpv();

} // namespace Avstage
