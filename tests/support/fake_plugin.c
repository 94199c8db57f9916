/* Stand-ins for the optional plug-in libraries of the main window, for the binder tests.
 * FAKE_SWITCH: the switch library ("_Init", "_Close", "_Process"); FAKE_GRAPH: the background-
 * picture library (eight required entries, "SetTransparent" optional and left out);
 * FAKE_COUNTER: the frequency meter's counter library ("_Init", "_Close", "_Process"), which
 * appends the name of every call to the file ZELK_FAKE_COUNTER_LOG (when set), so that calls
 * count across unloading, and writes ZELK_FAKE_COUNTER_TEXT (default "count <n>", n the
 * calls of "_Process" since "_Init") into the buffer.
 * FAKE_PARTIAL leaves one required entry out. fake_plugin_calls() tells how often "_Init" /
 * "GInit" ran. */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FAKE_API __attribute__((visibility("default")))

static int init_calls;

FAKE_API int fake_plugin_calls(void) { return init_calls; }

#ifdef FAKE_SWITCH
FAKE_API void _Init(void) { ++init_calls; }
FAKE_API void _Close(void) {}
#ifndef FAKE_PARTIAL
FAKE_API void _Process(int direction) { (void)direction; }
#endif
#endif

#ifdef FAKE_GRAPH
static int loaded;
FAKE_API const char* GInit(void) {
    ++init_calls;
    return "Pictures|*.svg";
}
FAKE_API void GClose(void) {}
FAKE_API void LoadGraph(const char* name) { loaded = name && name[0] != 0; }
FAKE_API void UnloadGraph(void) { loaded = 0; }
FAKE_API bool GraphLoaded(void) { return loaded != 0; }
FAKE_API void DoPaint(void* canvas, float x, float y, float w, float h) {
    (void)canvas, (void)x, (void)y, (void)w, (void)h;
}
FAKE_API void SetOpacity(float o) { (void)o; }
#ifndef FAKE_PARTIAL
FAKE_API void SetRotation(float r) { (void)r; }
#endif
#endif

#ifdef FAKE_COUNTER
static int process_calls;
static void log_call(const char* name) {
    const char* path = getenv("ZELK_FAKE_COUNTER_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s\n", name);
    fclose(f);
}
FAKE_API void _Init(void) {
    ++init_calls;
    process_calls = 0;
    log_call("_Init");
}
#ifndef FAKE_PARTIAL
FAKE_API void _Close(void) { log_call("_Close"); }
#endif
FAKE_API void _Process(char* buffer) {
    ++process_calls;
    log_call("_Process");
    const char* text = getenv("ZELK_FAKE_COUNTER_TEXT");
    if (text)
        snprintf(buffer, 256, "%s", text);
    else
        snprintf(buffer, 256, "count %d", process_calls);
}
#endif
