#pragma once

class QQmlApplicationEngine;

// For the whole-process benchmark (bench/bench_app): only when VANTIK_FRAME_PROBE is set, one line on standard
// output at the frame that first shows an inbox row ("probe inbox-row ns=<monotonic ns> rss_kb=<VmRSS> hwm_kb=...
// heap_kb=<malloc's bytes in use>"). With VANTIK_FRAME_PROBE_OPEN=<conversation id> it then presses that row, releases
// it VANTIK_FRAME_PROBE_PRESS_MS later (default 60, a quick click) and writes "probe click ns=..." at the release,
// "probe thread ns=..." at the first frame that shows its messages and "probe thread-full ns=..."
// at the first frame whose list holds VANTIK_FRAME_PROBE_ROWS rows (default 1), and quits (with
// VANTIK_FRAME_PROBE_IDLE_MS, that many ms later, after "probe idle ns=... frames=<frames swapped meanwhile> ms=..."). With VANTIK_FRAME_PROBE_SOAK
// it stays after the inbox row and takes commands on standard input ("show <sidebar row name>", "rss <tag>", "trim",
// "quit") for the section-switching soak (bench/bench_soak); an "rss" line there also holds gl_kb=<the bytes of the
// OpenGL buffers alive at the end of the next frame>, -1 with the software renderer. Unset, nothing is installed.
namespace FrameProbe {
void installIfAsked(QQmlApplicationEngine& engine);
}
