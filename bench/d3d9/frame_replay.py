#!/usr/bin/env python3
"""The sample island's frame against a replay of its own GL calls.

Records the calls of the d3d9 benchmark's SampleIslandFrameMT peer (the island's intro view,
threaded rendering 0, frames back to back with a fixed time step) with apitrace, then times,
in turns:
  ours:  the same benchmark untraced, its time per frame (frames back to back, the device's
         completion of the last one of each run of 32 inside the time);
  peer:  eglretrace --benchmark --headless (no window, as our device has none) of the
         recording, its time per frame over the recording's steady frames (those after the
         client's settling frames), from the start stamps of the replay's frames.
The headless device ends each present with the tracer's frame terminator, so the recording
falls into the frames the program drew.

Writes the runs as a Google Benchmark JSON file (BM_Ours_/BM_Peer_SampleIslandFrameReplay,
one entry a turn) that scripts/bench's table reads with the other results.

Usage: frame_replay.py BENCH_PROGRAM OUT_JSON [TURNS]
The rasteriser's threads are LP_NUM_THREADS (default 4); run it under taskset to pin it.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROW = 'SampleIslandFrameReplay'
SOURCE = 'BM_Peer_SampleIslandFrameMT'
# The client's first frames in the process settle (eye adaptation, texture loads): 120 of them,
# then 4 each time a run of the benchmark starts.
SETTLING_FRAMES = 128
# Seconds of frames for each of our runs, and for the recorded run (traced frames are slower:
# fewer seconds give as many frames).
MIN_TIME = '1'
TRACE_MIN_TIME = '0.5'


def run(cmd, env, **kw):
    return subprocess.run(cmd, env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def ours_frame_ns(bench, env, folder):
    """Our time per frame (ns) in one untraced run of the source benchmark."""
    out = os.path.join(folder, 'ours.json')
    run([bench, '--benchmark_filter=^%s/' % SOURCE, '--benchmark_min_time=' + MIN_TIME,
         '--benchmark_repetitions=1', '--benchmark_out_format=json', '--benchmark_out=' + out], env)
    scale = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}
    for b in json.load(open(out))['benchmarks']:
        if b.get('run_type') == 'iteration' and not b.get('error_occurred'):
            return b['real_time'] * scale[b.get('time_unit', 'ns')]
    raise RuntimeError('the source benchmark gave no result')


def frame_stamps(text):
    """The start stamps (ns) of the replayed frames, from eglretrace's frame profile."""
    stamps = []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == 'frame':
            stamps.append(int(fields[1]))
    return stamps


def replay_frame_ns(trace, env):
    """The replay's time per frame (ns) over the recording's steady frames."""
    result = run(['eglretrace', '--benchmark', '--headless', '--pframes=opengl: CPU Start', trace], env)
    stamps = frame_stamps(result.stdout)
    # The last stamp starts what follows the last frame: the end of the frames before it.
    steady = stamps[SETTLING_FRAMES:]
    if len(steady) < 2:
        raise RuntimeError('the recording holds %d frames, too few past the settling ones' % len(stamps))
    return (steady[-1] - steady[0]) / (len(steady) - 1), len(steady) - 1


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    bench, out_json = argv[1], argv[2]
    turns = int(argv[3]) if len(argv) > 3 else 3
    for tool in ('apitrace', 'eglretrace'):
        if not shutil.which(tool):
            print('%s: %s is not installed (scripts/setup installs it); no %s row' % (argv[0], tool, ROW), file=sys.stderr)
            return 0
    env = dict(os.environ)
    env.setdefault('LP_NUM_THREADS', '4')
    folder = tempfile.mkdtemp(prefix='frame_replay_')
    try:
        trace = os.path.join(folder, 'island.trace')
        run(['apitrace', 'trace', '--api', 'egl', '-o', trace, bench, '--benchmark_filter=^%s/' % SOURCE,
             '--benchmark_min_time=' + TRACE_MIN_TIME, '--benchmark_repetitions=1'], env)
        entries = []
        for turn in range(turns):
            ours = ours_frame_ns(bench, env, folder)
            peer, frames = replay_frame_ns(trace, env)
            print('%s turn %d: ours %.2f ms a frame, replay %.2f ms a frame (%d frames)' %
                  (ROW, turn + 1, ours / 1e6, peer / 1e6, frames))
            for side, ns in (('Ours', ours), ('Peer', peer)):
                entries.append({'name': 'BM_%s_%s' % (side, ROW), 'run_type': 'iteration', 'iterations': 1,
                                'real_time': ns, 'cpu_time': ns, 'time_unit': 'ns',
                                'items_per_second': 1e9 / ns})
        with open(out_json, 'w') as f:
            json.dump({'context': {'lp_num_threads': env['LP_NUM_THREADS']}, 'benchmarks': entries}, f, indent=1)
        print('%s: ours %.2f ms, replay %.2f ms a frame (medians of %d turns)' %
              (ROW, statistics.median(e['real_time'] for e in entries if 'Ours' in e['name']) / 1e6,
               statistics.median(e['real_time'] for e in entries if 'Peer' in e['name']) / 1e6, turns))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
