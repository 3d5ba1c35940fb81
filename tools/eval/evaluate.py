#!/usr/bin/python3
"""Evaluates Lirado's analysis libraries against truth and against outside peers.

Run through run.sh (which installs what this needs); see README.md. Parts:
  beats     our tracker, aubio and essentia.js against the beats of openttd-openmsx, freedoom and our
            own click and drum tracks (beat F at 70 ms, CMLt, AMLt, downbeat F of the tracker and of the
            song analysis, tempo within 4 %)
  key       our key and tuning detection and essentia.js on cadences and progressions in 24 keys
  sections  our bar and section analysis on songs of known arrangement
  chords    our chord recognition and essentia.js on progressions, with the true beats as the grid, and
            ours end to end as the song analysis runs it (tracker grid, triads as stored)
  analysis  the whole per-file analysis job (lirado_analysis_eval) on every rendering of the other parts,
            beside aubio and essentia.js (beats, key, chords on its own beats), one file at a time, with
            wall and CPU seconds (user + system, whole process) per minute of audio
Each part prints one table per data set and the compute time per minute of audio, and writes the
per-file figures to <work>/results/.
"""

import argparse
import concurrent.futures
import glob
import hashlib
import json
import math
import os
import random
import re
import resource
import statistics
import subprocess
import sys
import time

import numpy as np
import mir_eval

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import midisets  # noqa: E402
import truth as midi_truth  # noqa: E402
import wadlumps  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
SAMPLE_RATE = 44100
NOTE_NAMES = midisets.NOTE_NAMES


# --- plumbing -------------------------------------------------------------------------------------------

def run(cmd, timeout=900):
    """Runs a command; returns (stdout, wall seconds). Raises RuntimeError with its stderr on failure."""
    started = time.monotonic()
    proc = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    wall = time.monotonic() - started
    if proc.returncode != 0:
        raise RuntimeError(f"{os.path.basename(cmd[0])} failed on {cmd[-1]}: {proc.stderr.strip()[-400:]}")
    return proc.stdout, wall


def parallel(function, items, jobs):
    """Maps function over items on `jobs` threads; failures are returned as exceptions, in order."""
    def guarded(item):
        try:
            return function(item)
        except Exception as e:  # one failing file must not end the evaluation
            return e
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(guarded, items))


def cached(path, compute):
    """Returns the JSON stored at path, or computes, stores and returns it."""
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    value = compute()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        json.dump(value, f)
    os.replace(path + ".tmp", path)
    return value


def render(midi, wav):
    """Renders a MIDI file to 44.1 kHz 16-bit stereo WAV with fluidsynth (kept when already there)."""
    if os.path.exists(wav) and os.path.getmtime(wav) >= os.path.getmtime(midi):
        return wav
    os.makedirs(os.path.dirname(wav), exist_ok=True)
    run(["fluidsynth", "-ni", "-q", "-F", wav + ".tmp.wav", "-r", str(SAMPLE_RATE), "-O", "s16", "-T", "wav",
         "-g", "0.5", SOUNDFONT, midi])
    os.replace(wav + ".tmp.wav", wav)
    return wav


def parse_lines(text):
    """Parses "name value..." lines into a dict of lists of value lists."""
    out = {}
    for line in text.splitlines():
        parts = line.split()
        if parts:
            out.setdefault(parts[0], []).append(parts[1:])
    return out


def scalar(fields, name, cast=float, default=None):
    return cast(fields[name][0][0]) if name in fields else default


def column(fields, name):
    return np.array([float(v[0]) for v in fields.get(name, [])])


def fmt(value, digits=3):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "-"
    return f"{value:.{digits}f}"


def table(title, header, rows):
    """Prints a Markdown table and returns its text."""
    lines = [f"### {title}", "", "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    text = "\n".join(lines) + "\n"
    print(text)
    return text


class Context:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.bin = os.path.join(os.path.abspath(args.build), "bench", "eval")
        self.results = os.path.join(self.work, "results")
        os.makedirs(self.results, exist_ok=True)
        self.generated = None
        self.report = []

    def program(self, name):
        path = os.path.join(self.bin, name)
        return path if os.access(path, os.X_OK) else None

    def sets(self):
        if self.generated is None:
            self.generated = midisets.write_all(os.path.join(self.work, "generated"), self.args.seed)
        return self.generated

    def wav_for(self, midi, group):
        name = os.path.splitext(os.path.basename(midi))[0]
        return os.path.join(self.work, "audio", group, name + ".wav")

    def write(self, name, value):
        with open(os.path.join(self.results, name), "w") as f:
            json.dump(value, f, indent=1)


# --- beats ----------------------------------------------------------------------------------------------

def collect_beat_sets(ctx):
    """Data sets of the beat part: name -> list of MIDI paths (deduplicated, seeded subsample of freedoom)."""
    data = os.path.join(ctx.work, "data", "pkg")
    openmsx = sorted(glob.glob(os.path.join(data, "usr/share/games/openttd/baseset/openmsx/*.mid")))
    lumps_dir = os.path.join(ctx.work, "data", "freedoom-midi")
    freedoom = []
    for wad in sorted(glob.glob(os.path.join(data, "usr/share/games/doom/*.wad"))):
        paths, skipped = wadlumps.extract_midi(wad, lumps_dir, os.path.splitext(os.path.basename(wad))[0])
        freedoom += paths
        if skipped:
            print(f"{os.path.basename(wad)}: {skipped} music lumps are not MIDI and were skipped")
    seen, unique = set(), []
    for path in freedoom:
        digest = hashlib.sha1(open(path, "rb").read()).hexdigest()
        if digest not in seen:
            seen.add(digest)
            unique.append(path)
    if ctx.args.freedoom_files and len(unique) > ctx.args.freedoom_files:
        unique = sorted(random.Random(ctx.args.seed).sample(unique, ctx.args.freedoom_files))
    if not openmsx or not unique:
        raise SystemExit("data missing: run run.sh (it downloads openttd-openmsx and freedoom)")
    generated = [e["midi"] for e in ctx.sets()["rhythm"]]
    return {"openttd-openmsx": openmsx, "freedoom": unique, "generated": generated}


def run_ours_beats(ctx, wav):
    out, _ = run([ctx.program("lirado_beats_eval"), wav])
    f = parse_lines(out)
    return {"tempo": scalar(f, "tempo"), "beats": column(f, "beat").tolist(), "downbeats": column(f, "downbeat").tolist(),
            "marks": column(f, "mark").tolist(), "beatsPerBar": scalar(f, "beatsPerBar", int, 0),
            "firstDownbeatIndex": scalar(f, "firstDownbeatIndex", int, 0),
            "compute": scalar(f, "computeSeconds"), "duration": scalar(f, "durationSeconds")}


def run_ours_app_downbeats(ctx, wav):
    """The downbeats that the song analysis keeps: the bar analysis's downbeat on the tracker's grid when
    that analysis succeeds, the tracker's own otherwise (lirado_sections_eval without a grid file)."""
    out, _ = run([ctx.program("lirado_sections_eval"), wav])
    f = parse_lines(out)
    return {"appDownbeats": column(f, "appDownbeat").tolist(), "appBeats": column(f, "appBeat").tolist(),
            "appDownbeatFrom": f["appDownbeatFrom"][0][0],
            "gridBeatsPerBar": scalar(f, "gridBeatsPerBar", int), "gridFirstDownbeatIndex": scalar(f, "gridFirstDownbeatIndex", int)}


def with_app_downbeats(ours, app):
    """Our tracker's result with the song analysis's downbeats added, when both runs succeeded on the
    same grid (the tracker is deterministic: a different grid means a fault and is reported)."""
    if isinstance(ours, Exception):
        return ours
    if isinstance(app, Exception):
        print(f"app downbeats failed: {app}")
        return ours
    if (app["gridBeatsPerBar"], app["gridFirstDownbeatIndex"]) != (ours["beatsPerBar"], ours["firstDownbeatIndex"]):
        print(f"app downbeats left out: the section program's tracker grid ({app['gridBeatsPerBar']} marks per bar, "
              f"first downbeat {app['gridFirstDownbeatIndex']}) differs from the beat program's "
              f"({ours['beatsPerBar']}, {ours['firstDownbeatIndex']})")
        return ours
    return {**ours, "appDownbeats": app["appDownbeats"], "appBeats": app["appBeats"], "appDownbeatFrom": app["appDownbeatFrom"]}


def run_aubio_beats(ctx, wav):
    def compute():
        out, wall = run(["aubio", "beat", wav])
        beats = [float(line.split()[0]) for line in out.splitlines() if line.strip()]
        ibi = np.diff(beats)
        return {"beats": beats, "tempo": 60.0 / float(np.median(ibi)) if len(ibi) else None, "compute": wall}
    return cached(os.path.join(ctx.work, "cache", "aubio-beat", os.path.basename(wav) + ".json"), compute)


def run_essentia(ctx, task, wav, extra=()):
    def compute():
        out, _ = run(["node", os.path.join(HERE, "essentia_peer.js"), task, wav, *extra], timeout=1800)
        value = json.loads(out)
        value["compute"] = value.pop("computeSeconds")
        return value
    key = os.path.basename(wav) + "".join(
        "-" + hashlib.sha1(open(e, "rb").read()).hexdigest()[:12] for e in extra)
    return cached(os.path.join(ctx.work, "cache", f"essentia-{task}", key + ".json"), compute)


def beat_scores(ref_beats, ref_downbeats, est):
    ref = mir_eval.beat.trim_beats(np.asarray(ref_beats))
    beats = mir_eval.beat.trim_beats(np.asarray(est.get("beats") or [], dtype=float))
    scores = {"F": mir_eval.beat.f_measure(ref, beats, 0.07)}
    _, scores["CMLt"], _, scores["AMLt"] = mir_eval.beat.continuity(ref, beats)
    if est.get("appBeats") is not None:
        scores["appF"] = mir_eval.beat.f_measure(ref, mir_eval.beat.trim_beats(np.asarray(est["appBeats"], dtype=float)), 0.07)
    for key, name in (("downbeats", "downF"), ("appDownbeats", "appDownF")):
        if est.get(key) is not None:
            scores[name] = mir_eval.beat.f_measure(mir_eval.beat.trim_beats(np.asarray(ref_downbeats)),
                                                   mir_eval.beat.trim_beats(np.asarray(est[key], dtype=float)), 0.07)
    return scores


def diagnose(ref_beats, beats):
    """Names how a beat list fails: double tempo, half tempo, off-beat phase, or other."""
    ref = np.asarray(ref_beats)
    est = mir_eval.beat.trim_beats(np.asarray(beats, dtype=float))
    if len(ref) < 4 or len(est) < 2:
        return "no beats"
    mid = (ref[:-1] + ref[1:]) / 2
    variants = {
        "double tempo": np.sort(np.concatenate([ref, mid])),
        "half tempo": ref[::2], "half tempo (odd)": ref[1::2],
        "off-beat phase": mid,
        "triple tempo": np.sort(np.concatenate([ref, ref[:-1] + np.diff(ref) / 3, ref[:-1] + 2 * np.diff(ref) / 3])),
        "third tempo": ref[::3],
    }
    index = np.arange(len(ref))
    for start in (0.0, 0.5, 1.0):
        variants[f"two-thirds tempo{' ' * int(start * 2)}"] = np.interp(np.arange(start, len(ref) - 1, 1.5), index, ref)
    for start in (0.0, 1 / 3, 2 / 3):
        variants[f"three-halves tempo{' ' * int(start * 3)}"] = np.interp(np.arange(start, len(ref) - 1, 2 / 3), index, ref)
    best = max(variants, key=lambda k: mir_eval.beat.f_measure(mir_eval.beat.trim_beats(variants[k]), est, 0.07))
    f = mir_eval.beat.f_measure(mir_eval.beat.trim_beats(variants[best]), est, 0.07)
    if f >= 0.6:
        return best.replace(" (odd)", "").strip()
    # The right period at a constant offset that is not half a beat (swing, triplet or sixteenth feel).
    period = float(np.median(np.diff(ref)))
    offsets = np.array([(e - ref[np.argmin(np.abs(ref - e))]) / period for e in est])
    spread = float(np.percentile(offsets, 75) - np.percentile(offsets, 25))
    if abs(float(np.median(np.diff(est))) / period - 1) < 0.04 and spread < 0.1:
        return f"phase offset {float(np.median(offsets)):+.2f} beat"
    return "other (tempo drift or lost phase)"


def part_beats(ctx):
    have_ours = ctx.program("lirado_beats_eval") is not None
    have_app = have_ours and ctx.program("lirado_sections_eval") is not None
    sets = collect_beat_sets(ctx)
    texts, per_file = [], {}
    for set_name, midis in sets.items():
        truths = {}
        for midi in midis:
            try:
                truths[midi] = midi_truth.midi_truth(midi)
            except Exception as e:
                print(f"skipped {os.path.basename(midi)}: {e}")
        midis = [m for m in midis if m in truths]
        wavs = parallel(lambda m: render(m, ctx.wav_for(m, set_name)), midis, ctx.args.jobs)
        tools = {}
        if have_ours:
            tools["Lirado"] = parallel(lambda w: run_ours_beats(ctx, w), wavs, ctx.args.our_jobs)
            if have_app:
                app = parallel(lambda w: run_ours_app_downbeats(ctx, w), wavs, ctx.args.our_jobs)
                tools["Lirado"] = [with_app_downbeats(o, a) for o, a in zip(tools["Lirado"], app)]
        if not ctx.args.no_peers:
            tools["aubio"] = parallel(lambda w: run_aubio_beats(ctx, w), wavs, ctx.args.jobs)
            tools["essentia.js"] = parallel(lambda w: run_essentia(ctx, "beats", w), wavs, ctx.args.jobs)
        # Regular metres (x/4, x/2, 6/8, 9/8, 12/8) and the others apart; generated tracks by metre.
        groups = {}
        for i, midi in enumerate(midis):
            t = truths[midi]
            if set_name == "generated":
                metre = "/".join(map(str, t["metres"][0]))
                group = f"{set_name} {metre}"
            else:
                group = set_name if t["regular"] else f"{set_name} (other x/8 metres)"
            groups.setdefault(group, []).append(i)
        for group, indices in groups.items():
            rows = []
            for tool, results in tools.items():
                scores, compute, minutes, failed = [], 0.0, 0.0, 0
                eighth_scores, from_bars = [], []
                for i in indices:
                    r = results[i]
                    if isinstance(r, Exception):
                        failed += 1
                        print(f"{tool} failed: {r}")
                        continue
                    t = truths[midis[i]]
                    s = beat_scores(t["beats"], t["downbeats"], r)
                    s["tempoOk"] = bool(r.get("tempo")) and abs(r["tempo"] - t["tempo"]) <= 0.04 * t["tempo"]
                    scores.append(s)
                    compute += r["compute"]
                    minutes += (r.get("duration") or r.get("durationSeconds") or wav_seconds(wavs[i])) / 60.0
                    if "appDownbeatFrom" in r:
                        from_bars.append(r["appDownbeatFrom"] == "bars")
                    if tool == "Lirado":
                        eighth_scores.append(mir_eval.beat.f_measure(
                            mir_eval.beat.trim_beats(np.asarray(t["eighths"])),
                            mir_eval.beat.trim_beats(np.asarray(r["marks"], dtype=float)), 0.07))
                        per_file.setdefault(group, []).append({
                            "file": os.path.basename(midis[i]), "truthTempo": round(t["tempo"], 2),
                            "tempo": r["tempo"], "metres": t["metres"], "beatsPerBarMarks": r["beatsPerBar"],
                            **{k: round(float(v), 3) for k, v in s.items()},
                            "diagnosis": "ok" if s["F"] >= 0.8 else diagnose(t["beats"], r["beats"]),
                            "downbeatDiagnosis": downbeat_diagnosis(t, r, s.get("downF")),
                            **({"appDownbeatFrom": r["appDownbeatFrom"],
                                "appDownbeatDiagnosis": downbeat_diagnosis(t, {**r, "downbeats": r["appDownbeats"]},
                                                                           s["appDownF"])} if "appDownF" in s else {})})

                def mean(k):
                    values = [float(s[k]) for s in scores if k in s]
                    return statistics.mean(values) if values else None
                app_files = sum(1 for s in scores if "appDownF" in s)
                rows.append([tool, len(scores) + failed, fmt(mean("F")), fmt(mean("appF")), fmt(mean("CMLt")), fmt(mean("AMLt")),
                             fmt(mean("downF")),
                             fmt(mean("appDownF")) + (f" ({app_files} files)" if 0 < app_files < len(scores) else ""),
                             f"{sum(from_bars)} of {len(from_bars)}" if from_bars else "-", fmt(mean("tempoOk")),
                             fmt(statistics.mean(eighth_scores)) if eighth_scores else "-",
                             fmt(compute / minutes if minutes else None, 2)])
            texts.append(table(f"Beats: {group}", ["tool", "files", "beat F (70 ms)", "beat F (stored)", "CMLt", "AMLt",
                                                    "downbeat F (tracker)",
                                                    "downbeat F (song analysis)", "bar analysis's downbeat kept",
                                                    "tempo within 4 %", "marks F vs eighths", "compute s per min"], rows))
    if per_file:
        ctx.write("beats-per-file.json", per_file)
        texts.append(beat_failure_summary(per_file))
        texts.append(stored_below_tracker(
            "Beats", [{**f, "set": group, "trackerF": f["F"], "storedF": f.get("appF"), "trackerDownF": f.get("downF"),
                       "storedDownF": f.get("appDownF")} for group, files in per_file.items() for f in files]))
    return texts


def stored_below_tracker(part, files):
    """Lists the files whose stored beats (or downbeats) score below the tracker's alone; "-" when the
    stored figures are missing."""
    lines = [f"### {part}: files whose stored beats or downbeats score below the tracker's alone "
             "(F at 70 ms; the off-beat case is stored beat F < 0.5 with the tracker's > 0.9)", ""]
    for f in files:
        if f.get("storedF") is None or f.get("trackerF") is None:
            continue
        beats_below = f["storedF"] < f["trackerF"]
        downs_below = (f.get("storedDownF") is not None and f.get("trackerDownF") is not None
                       and f["storedDownF"] < f["trackerDownF"])
        if beats_below or downs_below:
            offbeat = " OFF-BEAT" if f["storedF"] < 0.5 and f["trackerF"] > 0.9 else ""
            lines.append(f"- {f['set']} {f['file']}: beat F stored {fmt(f['storedF'])} vs tracker {fmt(f['trackerF'])}, "
                         f"downbeat F stored {fmt(f.get('storedDownF'))} vs tracker {fmt(f.get('trackerDownF'))}{offbeat}")
    if len(lines) == 2:
        lines.append("- none")
    text = "\n".join(lines) + "\n"
    print(text)
    return text


def downbeat_diagnosis(t, r, downbeat_f):
    """Names how a downbeat list (r["downbeats"], scored downbeat_f) fails, from our bar length against
    the true one: the right length with the downbeat on another beat (phase), or bars that span p/q
    true bars (metre)."""
    if downbeat_f is None or downbeat_f >= 0.7:
        return "ok"
    if len(r["downbeats"]) < 2 or len(t["downbeats"]) < 2:
        return "no downbeats"
    ratio = float(np.median(np.diff(r["downbeats"])) / np.median(np.diff(t["downbeats"])))
    p, q = min(((p, q) for p in range(1, 5) for q in range(1, 5)), key=lambda pq: abs(ratio - pq[0] / pq[1]))
    if abs(ratio / (p / q) - 1) > 0.06:
        return f"bar length {ratio:.2f} true bars"
    if p == q:
        return "downbeat phase (right bar length)"
    return f"metre: bar of {p}/{q} true bars ({r['beatsPerBar']} marks)" if q > 1 else \
        f"metre: bar of {p} true bars ({r['beatsPerBar']} marks)"


def beat_failure_summary(per_file):
    lines = ["### Beats: how our tracker's misses fail (beat F < 0.8, downbeat F < 0.7; the song analysis's "
             "downbeat after 'app')", ""]
    for group, files in per_file.items():
        beats, downs, app_downs = {}, {}, {}
        for f in files:
            beats.setdefault(f["diagnosis"], []).append(f["file"])
            downs.setdefault(re.sub(r" \(\d+ marks\)", "", f["downbeatDiagnosis"]), []).append(f["file"])
            if "appDownbeatDiagnosis" in f:
                app_downs.setdefault(re.sub(r" \(\d+ marks\)", "", f["appDownbeatDiagnosis"]), []).append(f["file"])
        lines.append(f"- {group}: beats " + "; ".join(f"{k} {len(v)}" for k, v in sorted(beats.items()))
                     + " | downbeats " + "; ".join(f"{k} {len(v)}" for k, v in sorted(downs.items()))
                     + (" | app downbeats " + "; ".join(f"{k} {len(v)}" for k, v in sorted(app_downs.items()))
                        if app_downs else ""))
        for f in files:
            if f["diagnosis"] != "ok" or f["downbeatDiagnosis"] != "ok" or f.get("appDownbeatDiagnosis", "ok") != "ok":
                app = (f"; app downbeat F {f['appDownF']} from the {f['appDownbeatFrom']}, {f['appDownbeatDiagnosis']}"
                       if "appDownF" in f else "")
                lines.append(f"  - {f['file']}: tempo {fmt(f['tempo'], 1)} (truth {f['truthTempo']}), F {f['F']}, "
                             f"downbeat F {f.get('downF', '-')}, {f['diagnosis']}; {f['downbeatDiagnosis']}{app}")
    text = "\n".join(lines) + "\n"
    print(text)
    return text


def wav_seconds(path):
    import wave
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


# --- key ------------------------------------------------------------------------------------------------

def key_label(chroma, minor):
    return f"{NOTE_NAMES[chroma]} {'minor' if minor else 'major'}"


def key_relation(ref, est):
    score = mir_eval.key.weighted_score(ref, est)
    return {1.0: "correct", 0.5: "fifth", 0.3: "relative", 0.2: "parallel"}.get(score, "other")


def run_ours_key(ctx, wav):
    out, _ = run([ctx.program("lirado_key_eval"), wav])
    f = parse_lines(out)
    key = f.get("key", [[None, None]])[0]
    return {"key": key_label(int(key[0]), int(key[1])) if key[0] is not None and scalar(f, "hasKey", int, 0) else None,
            "tuningHz": scalar(f, "tuningHz"), "compute": scalar(f, "computeSeconds"), "duration": scalar(f, "durationSeconds")}


def part_key(ctx):
    entries = ctx.sets()["key"]
    wavs = parallel(lambda e: render(e["midi"], ctx.wav_for(e["midi"], "key")), entries, ctx.args.jobs)
    tools = {}
    if ctx.program("lirado_key_eval"):
        tools["Lirado"] = parallel(lambda w: run_ours_key(ctx, w), wavs, ctx.args.our_jobs)
    if not ctx.args.no_peers:
        ess = parallel(lambda w: run_essentia(ctx, "key", w), wavs, ctx.args.jobs)
        tools["essentia.js"] = [r if isinstance(r, Exception) else {**r, "key": f"{r['key']} {r['scale']}"} for r in ess]
    texts, per_file = [], []
    for subset in ("cadence", "progression", "all"):
        rows = []
        for tool, results in tools.items():
            scores, relations, errors, compute, minutes = [], {}, [], 0.0, 0.0
            for e, r in zip(entries, results):
                if subset != "all" and not e["name"].endswith(subset):
                    continue
                if isinstance(r, Exception):
                    print(f"{tool} failed: {r}")
                    scores.append(0.0)
                    continue
                est = r["key"] or "X"
                score = mir_eval.key.weighted_score(e["key"], est) if r["key"] else 0.0
                scores.append(score)
                rel = key_relation(e["key"], est) if r["key"] else "no key"
                relations[rel] = relations.get(rel, 0) + 1
                if r.get("tuningHz"):
                    errors.append(1200 * math.log2(r["tuningHz"] / e["tuningHz"]))
                compute += r["compute"]
                minutes += (r.get("duration") or r.get("durationSeconds")) / 60.0
                if subset == "all" and tool == "Lirado":
                    per_file.append({"file": e["name"], "truth": e["key"], "estimate": r["key"], "relation": rel,
                                     "cents": e["cents"], "tuningErrorCents": round(errors[-1], 2) if errors else None})
            abs_err = sorted(abs(x) for x in errors)
            rows.append([tool, len(scores), fmt(statistics.mean(scores)) if scores else "-",
                         ", ".join(f"{k} {v}" for k, v in sorted(relations.items())),
                         fmt(statistics.median(abs_err), 2) if abs_err else "-",
                         fmt(abs_err[int(0.9 * (len(abs_err) - 1))], 2) if abs_err else "-",
                         fmt(compute / minutes if minutes else None, 2)])
        texts.append(table(f"Key: {subset} ({'24 keys' if subset != 'all' else '24 keys x 2 kinds'})",
                           ["tool", "files", "MIREX score", "outcomes", "tuning |error| median (cents)",
                            "tuning |error| 90th pct (cents)", "compute s per min"], rows))
    if per_file:
        ctx.write("key-per-file.json", per_file)
        misses = [p for p in per_file if p["relation"] != "correct"]
        text = "### Key: our misses\n\n" + "\n".join(
            f"- {p['file']}: truth {p['truth']}, estimate {p['estimate']} ({p['relation']}), detuned {p['cents']} cents"
            for p in misses) + "\n"
        print(text)
        texts.append(text)
    return texts


# --- sections -------------------------------------------------------------------------------------------

def write_grid(path, times, marks_per_bar, first_downbeat, tempo):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(f"{marks_per_bar} {first_downbeat} {tempo:.4f}\n")
        f.writelines(f"{t:.6f}\n" for t in times)
    return path


def run_ours_sections(ctx, wav, grid):
    out, _ = run([ctx.program("lirado_sections_eval"), wav] + (["--grid", grid] if grid else []))
    f = parse_lines(out)
    return {"segments": [[float(v[0]), int(v[1])] for v in f.get("segment", [])], "code": scalar(f, "analyseCode", int),
            "downbeatIndex": scalar(f, "downbeatIndex", int), "compute": scalar(f, "computeSeconds"),
            "duration": scalar(f, "durationSeconds")}


def section_intervals(starts, labels, duration):
    """Intervals from 0 to duration: the first start moves to 0, the last part runs to the end."""
    starts = list(starts)
    starts[0] = 0.0
    ends = starts[1:] + [duration]
    keep = [i for i in range(len(starts)) if ends[i] > starts[i]]
    return np.array([[starts[i], ends[i]] for i in keep]), [str(labels[i]) for i in keep]


def part_sections(ctx):
    entries = ctx.sets()["sections"]
    if not ctx.program("lirado_sections_eval"):
        print("sections: lirado_sections_eval is not built")
        return []
    wavs = parallel(lambda e: render(e["midi"], ctx.wav_for(e["midi"], "sections")), entries, ctx.args.jobs)
    grids = []
    for e, wav in zip(entries, wavs):
        # Eighth-note marks from the first bar with music (as the tracker's grid starts at the music).
        bpm = int(e["name"].rsplit("_", 1)[1].replace("bpm", ""))
        half = 30.0 / bpm
        count = int((wav_seconds(wav) - e["starts"][0]) / half) + 1
        grids.append(write_grid(os.path.join(ctx.work, "grids", e["name"] + ".txt"),
                                [e["starts"][0] + i * half for i in range(count)], 8, 0, bpm))
    runs = {"Lirado, tracker grid": parallel(lambda w: run_ours_sections(ctx, w, None), wavs, ctx.args.our_jobs),
            "Lirado, true grid": parallel(lambda a: run_ours_sections(ctx, a[0], a[1]), list(zip(wavs, grids)),
                                          ctx.args.our_jobs)}
    rows, per_file = [], []
    for name, results in runs.items():
        f05, f3, pw, compute, minutes, failures = [], [], [], 0.0, 0.0, 0
        for e, wav, r in zip(entries, wavs, results):
            if isinstance(r, Exception) or not r["segments"]:
                failures += 1
                f05.append(0.0), f3.append(0.0), pw.append(0.0)
                per_file.append({"grid": name, "file": e["name"], "failure": str(r) if isinstance(r, Exception) else f"code {r['code']}"})
                continue
            duration = wav_seconds(wav)
            ref_int, ref_lab = section_intervals(e["starts"], e["labels"], duration)
            est_int, est_lab = section_intervals([s[0] for s in r["segments"]], [s[1] for s in r["segments"]], duration)
            a = mir_eval.segment.detection(ref_int, est_int, window=0.5, trim=True)[2]
            b = mir_eval.segment.detection(ref_int, est_int, window=3.0, trim=True)[2]
            p = mir_eval.segment.pairwise(ref_int, ref_lab, est_int, est_lab)[2]
            f05.append(a), f3.append(b), pw.append(p)
            compute += r["compute"]
            minutes += duration / 60.0
            per_file.append({"grid": name, "file": e["name"], "arrangement": e["arrangement"],
                             "truthStarts": [round(s, 2) for s in e["starts"]],
                             "segments": [[round(s, 2), l] for s, l in r["segments"]],
                             "F0.5": round(a, 3), "F3": round(b, 3), "pairwiseF": round(p, 3)})
        rows.append([name, len(results), fmt(statistics.mean(f05)), fmt(statistics.mean(f3)), fmt(statistics.mean(pw)),
                     failures, fmt(compute / minutes if minutes else None, 2)])
    texts = [table("Sections: songs of 8-bar parts (boundary F excludes the song's start and end)",
                   ["run", "songs", "boundary F at 0.5 s", "boundary F at 3 s", "pairwise F", "no result",
                    "compute s per min"], rows)]
    ctx.write("sections-per-file.json", per_file)
    lines = ["### Sections: per song (truth arrangement -> our labels at our boundaries)", ""]
    for p in per_file:
        if "failure" in p:
            lines.append(f"- {p['grid']}, {p['file']}: {p['failure']}")
        else:
            lines.append(f"- {p['grid']}, {p['file']}: F3 {p['F3']}, pairwise {p['pairwiseF']}; truth starts "
                         f"{p['truthStarts']}; ours " + ", ".join(f"{s}:{l}" for s, l in p["segments"]))
    text = "\n".join(lines) + "\n"
    print(text)
    return texts + [text]


# --- chords ---------------------------------------------------------------------------------------------

def run_ours_chords(ctx, wav, grid, key, triads=False):
    """Our chord recognition on a grid file, or on the beat tracker's grid when grid is None; with triads,
    the chords as the song analysis stores them."""
    cmd = [ctx.program("lirado_chords_eval"), wav] + (["--grid", grid] if grid else ["--track"]) + (["--triads"] if triads else [])
    if key and key.get("key"):
        tonic, mode = key["key"].split()
        cmd += ["--key", str(NOTE_NAMES.index(tonic)), "1" if mode == "minor" else "0"]
    if key and key.get("tuningHz"):
        cmd += ["--tuning", f"{key['tuningHz']:.4f}"]
    out, _ = run(cmd)
    f = parse_lines(out)
    return {"chords": [[float(v[0]), v[1]] for v in f.get("chord", [])], "compute": scalar(f, "computeSeconds"),
            "duration": scalar(f, "durationSeconds")}


def chord_intervals(segments, duration, begin=0.0):
    """[[start, end, label]] -> intervals and labels covering begin .. duration exactly, gaps as N."""
    out, t = [], begin
    for start, end, label in segments:
        if start >= duration:
            break  # the estimate runs on past the reference's end
        start, end = max(start, t), min(end, duration)
        if start > t + 1e-6:
            out.append([t, start, "N"])
        if end > start:
            out.append([start, end, label])
            t = end
    if duration > t + 1e-6:
        out.append([t, duration, "N"])
    # Exactly the same span as the reference (times printed with 6 decimals differ in the last digits).
    out[0][0], out[-1][1] = begin, duration
    return np.array([[a, b] for a, b, _ in out]), [l for _, _, l in out]


def chord_parts(label):
    """(root pitch class or None, quality) of a mir_eval chord label."""
    if label in ("N", "X"):
        return None, "N"
    root, quality, _, _ = mir_eval.chord.split(label)
    return mir_eval.chord.pitch_class_to_semitone(root), quality


def chord_confusions(ref_int, ref_lab, est_int, est_lab, table_out):
    """Adds, per reference quality, the seconds heard, exact, with the right root, and the misses by
    (estimated quality, root offset) to table_out."""
    intervals, refs, ests = mir_eval.util.merge_labeled_intervals(ref_int, ref_lab, est_int, est_lab)
    for (start, end), ref, est in zip(intervals, refs, ests):
        (ref_root, ref_q), (est_root, est_q) = chord_parts(ref), chord_parts(est)
        if ref_q == "N":
            continue
        entry = table_out.setdefault(ref_q, {"seconds": 0.0, "exact": 0.0, "root": 0.0, "misses": {}})
        seconds = end - start
        entry["seconds"] += seconds
        if est_root == ref_root:
            entry["root"] += seconds
            if est_q == ref_q:
                entry["exact"] += seconds
                continue
        offset = "-" if est_root is None else f"{(est_root - ref_root) % 12:+d}".replace("+0", "same root")
        key = f"{est_q} ({offset})" if est_q != "N" else "N"
        entry["misses"][key] = entry["misses"].get(key, 0.0) + seconds


def from_music(entry, times):
    """The grid marks from the first bar with music on, as the tracker's grid starts at the music."""
    return [t for t in times if t >= entry["chords"][0][0] - 1e-6]


END_TO_END = "Lirado end to end (tracker grid, our key and tuning, triads as stored)"


def part_chords(ctx):
    entries = ctx.sets()["chords"]
    wavs = parallel(lambda e: render(e["midi"], ctx.wav_for(e["midi"], "chords")), entries, ctx.args.jobs)
    tools = {}
    if ctx.program("lirado_chords_eval"):
        eighth_grids = [write_grid(os.path.join(ctx.work, "grids", e["name"] + ".txt"), from_music(e, e["eighths"]),
                                   e["beatsPerBar"], e["firstDownbeatIndex"], e["bpm"]) for e in entries]
        quarter_grids = [write_grid(os.path.join(ctx.work, "grids", e["name"] + ".quarters.txt"),
                                    from_music(e, e["beats"]), e["beatsPerBar"] // 2, e["firstDownbeatIndex"], e["bpm"])
                         for e in entries]
        keys = (parallel(lambda w: run_ours_key(ctx, w), wavs, ctx.args.our_jobs) if ctx.program("lirado_key_eval")
                else [None] * len(wavs))
        keys = [None if isinstance(k, Exception) else k for k in keys]
        # End to end as the song analysis runs it: the tracker's grid, our key and tuning, the stored triads.
        tools[END_TO_END] = parallel(lambda a: run_ours_chords(ctx, a[0], None, a[1], triads=True),
                                     list(zip(wavs, keys)), ctx.args.our_jobs)
        tools["Lirado (true eighth-note grid, triads as stored)"] = parallel(
            lambda a: run_ours_chords(ctx, *a, triads=True), list(zip(wavs, eighth_grids, keys)), ctx.args.our_jobs)
        tools["Lirado (true eighth-note grid)"] = parallel(
            lambda a: run_ours_chords(ctx, *a), list(zip(wavs, eighth_grids, keys)), ctx.args.our_jobs)
        tools["Lirado (true quarter-note grid)"] = parallel(
            lambda a: run_ours_chords(ctx, *a), list(zip(wavs, quarter_grids, keys)), ctx.args.our_jobs)
    if not ctx.args.no_peers:
        beat_files = []
        os.makedirs(os.path.join(ctx.work, "grids"), exist_ok=True)
        for e in entries:
            path = os.path.join(ctx.work, "grids", e["name"] + ".beats.txt")
            with open(path, "w") as f:
                f.writelines(f"{t:.6f}\n" for t in from_music(e, e["beats"]))
            beat_files.append(path)
        tools["essentia.js (true quarter-note beats)"] = parallel(lambda a: run_essentia(ctx, "chords", a[0], (a[1],)),
                                                             list(zip(wavs, beat_files)), ctx.args.jobs)
    rows, per_file, confusions = [], [], {}
    for tool, results in tools.items():
        # Triads only: a sevenths score would only count the sevenths and sixths that were dropped.
        measures = ("root", "majmin") if "triads" in tool else ("root", "majmin", "sevenths")
        sums, weight, compute, minutes = {}, 0.0, 0.0, 0.0
        for e, wav, r in zip(entries, wavs, results):
            if isinstance(r, Exception):
                print(f"{tool} failed: {r}")
                continue
            duration = wav_seconds(wav)
            # Scored over the music only (the silent first bar and the release tail are not chords);
            # mir_eval clips the estimate to the reference's span.
            ref_int = np.array([[c[0], c[1]] for c in e["chords"]])
            ref_lab = [c[2] for c in e["chords"]]
            if "chords" in r:
                starts = [c[0] for c in r["chords"]]
                segs = [[s, (starts[i + 1] if i + 1 < len(starts) else duration), c[1]] for i, (s, c) in
                        enumerate(zip(starts, r["chords"]))]
            else:
                segs = r["segments"]
            est_int, est_lab = chord_intervals(segs, ref_int.max(), ref_int.min())
            scores = mir_eval.chord.evaluate(ref_int, ref_lab, est_int, est_lab)
            chord_confusions(ref_int, ref_lab, est_int, est_lab, confusions.setdefault(tool, {}))
            for k in measures:
                sums[k] = sums.get(k, 0.0) + scores[k] * duration
            weight += duration
            compute += r["compute"]
            minutes += duration / 60.0
            per_file.append({"tool": tool, "file": e["name"], **{k: round(scores[k], 3) for k in measures}})
        rows.append([tool, len(results)] + [fmt(sums[k] / weight) if weight and k in sums else "-"
                                             for k in ("majmin", "root", "sevenths")]
                    + [fmt(compute / minutes if minutes else None, 2)])
    texts = [table("Chords: progressions with triads, sevenths and sixths (scores weighted by duration; the rows "
                   "marked true take the true beats as the grid, the end-to-end row the tracker's)",
                   ["tool", "pieces", "majmin", "root", "sevenths", "compute s per min"], rows)]
    ctx.write("chords-per-file.json", per_file)
    for tool, by_quality in confusions.items():
        crow = []
        for quality, c in sorted(by_quality.items(), key=lambda kv: -kv[1]["seconds"]):
            misses = sorted(c["misses"].items(), key=lambda kv: -kv[1])[:3]
            crow.append([quality, fmt(c["seconds"], 0), fmt(c["exact"] / c["seconds"]), fmt(c["root"] / c["seconds"]),
                         "; ".join(f"{k} {v / c['seconds']:.2f}" for k, v in misses)])
        texts.append(table(f"Chords: {tool} by true chord quality (shares of its time)",
                           ["true quality", "seconds", "exact", "right root", "most common misses (quality, root offset)"],
                           crow))
    if per_file:
        text = "### Chords: per piece\n\n" + "\n".join(
            f"- {p['tool']}, {p['file']}: majmin {p['majmin']}, root {p['root']}, sevenths {p.get('sevenths', '-')}"
            for p in per_file) + "\n"
        print(text)
        texts.append(text)
    return texts


# --- the whole analysis job -----------------------------------------------------------------------------

def timed(cmd, timeout=1800):
    """Runs a command alone (callers never run two at once); returns (stdout, wall seconds, CPU seconds of
    the whole child process, user + system)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out, wall = run(cmd, timeout)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return out, wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def run_ours_analysis(ctx, wav):
    out, wall, cpu = timed([ctx.program("lirado_analysis_eval"), wav])
    f = parse_lines(out)
    if f.get("status", [["failed"]])[0][0] != "ok":
        raise RuntimeError(f"analysis of {os.path.basename(wav)}: {' '.join(f.get('status', [['?']])[0])}")
    marks = [(float(t), int(i)) for t, i in f.get("beat", [])]
    key = f.get("key", [["none"]])[0]
    starts = [float(v[0]) for v in f.get("chord", [])]
    return {"tempo": scalar(f, "tempo"), "beats": [t for t, i in marks if i % 2 == 0],
            "downbeats": [t for t, i in marks if i == 0],
            "key": None if key[0] == "none" else key_label(int(key[0]), int(key[1])),
            "sections": [[float(v[0]), int(v[1])] for v in f.get("section", [])],
            "chordStarts": starts, "chordLabels": [v[1] for v in f.get("chord", [])],
            "wall": wall, "cpu": cpu, "duration": scalar(f, "durationSeconds")}


def run_peers_analysis(ctx, wav):
    """aubio's beats, and essentia.js's beats, key and chords (on its own beats), each run anew."""
    out, wall, cpu = timed(["aubio", "beat", wav])
    aubio = {"beats": [float(line.split()[0]) for line in out.splitlines() if line.strip()], "wall": wall, "cpu": cpu}
    script = os.path.join(HERE, "essentia_peer.js")
    ess = {"wall": 0.0, "cpu": 0.0}
    out, wall, cpu = timed(["node", script, "beats", wav])
    ess.update(beats=json.loads(out)["beats"], wall=ess["wall"] + wall, cpu=ess["cpu"] + cpu)
    out, wall, cpu = timed(["node", script, "key", wav])
    k = json.loads(out)
    ess.update(key=f"{k['key']} {k['scale']}", wall=ess["wall"] + wall, cpu=ess["cpu"] + cpu)
    beats_file = os.path.join(ctx.work, "grids", "analysis", os.path.basename(wav) + ".essentia-beats.txt")
    os.makedirs(os.path.dirname(beats_file), exist_ok=True)
    with open(beats_file, "w") as f:
        f.writelines(f"{t:.6f}\n" for t in ess["beats"])
    out, wall, cpu = timed(["node", script, "chords", wav, beats_file])
    ess.update(segments=json.loads(out)["segments"], wall=ess["wall"] + wall, cpu=ess["cpu"] + cpu)
    return aubio, ess


def part_analysis(ctx):
    if not ctx.program("lirado_analysis_eval"):
        print("analysis: lirado_analysis_eval is not built")
        return []
    sets = ctx.sets()
    pending = []  # (set name, MIDI file, truth)
    for set_name, midis in collect_beat_sets(ctx).items():
        for midi in midis:
            try:
                t = midi_truth.midi_truth(midi)
            except Exception as e:
                print(f"skipped {os.path.basename(midi)}: {e}")
                continue
            if t["regular"]:
                pending.append((set_name, midi, {"beats": t}))
    for set_name in ("key", "sections", "chords"):
        pending += [(set_name, e["midi"], {set_name: e}) for e in sets[set_name]]
    # Rendering is not timed: it runs in parallel, like the other parts' (and is cached between runs).
    wavs = parallel(lambda p: render(p[1], ctx.wav_for(p[1], p[0])), pending, ctx.args.jobs)
    files = [(set_name, wav, truth) for (set_name, _, truth), wav in zip(pending, wavs) if not isinstance(wav, Exception)]

    results = []
    all_files = list(files)
    if ctx.args.rescore:
        # Score the answers kept by an earlier run again (e.g. after a fault in the scoring), running nothing.
        kept = {}
        with open(os.path.join(ctx.results, "analysis-raw.jsonl")) as raw:
            for line in raw:
                entry = json.loads(line)
                for tool in ("ours", "aubio", "essentia.js"):
                    if isinstance(entry.get(tool), str):
                        entry[tool] = RuntimeError(entry[tool])
                kept[(entry["set"], entry["file"])] = entry
        for set_name, wav, truth in files:
            entry = kept.get((set_name, os.path.basename(wav)))
            if entry is not None:
                results.append((entry, truth))
        files = []

    # One file at a time, ours first, so that the times are those of each program alone.
    for i, (set_name, wav, truth) in enumerate(files):
        entry = {"set": set_name, "file": os.path.basename(wav)}
        try:
            entry["ours"] = run_ours_analysis(ctx, wav)
        except Exception as e:
            entry["ours"] = e
            print(f"Lirado failed: {e}")
        if not ctx.args.no_peers:
            try:
                entry["aubio"], entry["essentia.js"] = run_peers_analysis(ctx, wav)
            except Exception as e:
                print(f"peer failed on {entry['file']}: {e}")
        entry["minutes"] = wav_seconds(wav) / 60.0
        results.append((entry, truth))
        # Every answer is kept as it comes, so that a later fault in the scoring never costs the run.
        with open(os.path.join(ctx.results, "analysis-raw.jsonl"), "a" if i else "w") as raw:
            raw.write(json.dumps({k: (str(v) if isinstance(v, Exception) else v) for k, v in entry.items()}) + "\n")
        if (i + 1) % 20 == 0:
            print(f"analysis: {i + 1} of {len(files)} files")

    # The tracker alone on the beat sets, beside what the job stores (deterministic and quick; never kept).
    wav_of = {(set_name, os.path.basename(wav)): wav for set_name, wav, _ in all_files}
    if ctx.program("lirado_beats_eval"):
        for entry, truth in results:
            wav = wav_of.get((entry["set"], entry["file"]))
            if "beats" in truth and wav is not None:
                try:
                    entry["tracker"] = run_ours_beats(ctx, wav)
                except Exception as e:
                    print(f"tracker failed on {entry['file']}: {e}")

    def score(entry, truth, tool):
        r = entry.get(tool)
        if r is None or isinstance(r, Exception):
            return {}
        s = {}
        if "beats" in truth:
            b = truth["beats"]
            s["beatF"] = mir_eval.beat.f_measure(mir_eval.beat.trim_beats(np.asarray(b["beats"])),
                                                 mir_eval.beat.trim_beats(np.asarray(r["beats"], dtype=float)), 0.07)
            if r.get("downbeats") is not None:
                s["downF"] = mir_eval.beat.f_measure(mir_eval.beat.trim_beats(np.asarray(b["downbeats"])),
                                                     mir_eval.beat.trim_beats(np.asarray(r["downbeats"], dtype=float)), 0.07)
            if tool == "ours" and entry.get("tracker") is not None:
                tracker = beat_scores(b["beats"], b["downbeats"], entry["tracker"])
                s["trackerBeatF"], s["trackerDownF"] = tracker["F"], tracker["downF"]
        if "key" in truth and "key" in r:
            s["key"] = mir_eval.key.weighted_score(truth["key"]["key"], r["key"]) if r["key"] else 0.0
        if "sections" in truth and "sections" in r and r["sections"]:
            e = truth["sections"]
            duration = entry["minutes"] * 60.0
            ref_int, ref_lab = section_intervals(e["starts"], e["labels"], duration)
            est_int, est_lab = section_intervals([x[0] for x in r["sections"]], [x[1] for x in r["sections"]], duration)
            s["sectionF3"] = mir_eval.segment.detection(ref_int, est_int, window=3.0, trim=True)[2]
            s["pairwiseF"] = mir_eval.segment.pairwise(ref_int, ref_lab, est_int, est_lab)[2]
        if "chords" in truth:
            e = truth["chords"]
            duration = entry["minutes"] * 60.0
            if "chordStarts" in r:
                st = r["chordStarts"]
                segs = [[a, st[i + 1] if i + 1 < len(st) else duration, l] for i, (a, l) in enumerate(zip(st, r["chordLabels"]))]
            elif "segments" in r:
                segs = r["segments"]
            else:
                return s
            segs = [x for x in segs if x[1] > x[0]]  # two chords (or beats) at one time leave an empty span
            if segs:
                ref_int = np.array([[c[0], c[1]] for c in e["chords"]])
                est_int, est_lab = chord_intervals(segs, ref_int.max(), ref_int.min())
                scores = mir_eval.chord.evaluate(ref_int, [c[2] for c in e["chords"]], est_int, est_lab)
                s["majmin"], s["root"] = scores["majmin"], scores["root"]
        return s

    texts, per_file = [], []
    set_names = list(dict.fromkeys(entry["set"] for entry, _ in results))
    tools = ["ours", "aubio", "essentia.js"]
    names = {"ours": "Lirado (whole analysis job)", "aubio": "aubio beat", "essentia.js": "essentia.js (beats, key, chords)"}
    rows = []
    for set_name in set_names:
        members = [(e, t) for e, t in results if e["set"] == set_name]
        for tool in tools:
            scored, wall, cpu, minutes, failed = [], 0.0, 0.0, 0.0, 0
            for entry, truth in members:
                r = entry.get(tool)
                if r is None:
                    continue
                if isinstance(r, Exception):
                    failed += 1
                    continue
                try:
                    s = score(entry, truth, tool)
                except ValueError as e:
                    print(f"{tool} on {entry['file']} could not be scored: {e}")
                    failed += 1
                    continue
                scored.append(s)
                wall += r["wall"]
                cpu += r["cpu"]
                minutes += entry["minutes"]
                if tool == "ours":
                    per_file.append({"set": set_name, "file": entry["file"], "minutes": round(entry["minutes"], 3),
                                     "wallPerMinute": round(r["wall"] / entry["minutes"], 3),
                                     "cpuPerMinute": round(r["cpu"] / entry["minutes"], 3),
                                     **{k: round(float(v), 3) for k, v in s.items()}})
            if not scored and not failed:
                continue

            def mean(k):
                values = [float(x[k]) for x in scored if k in x]
                return fmt(statistics.mean(values)) if values else "-"
            rows.append([set_name, names[tool], len(scored) + failed, failed, mean("beatF"), mean("downF"), mean("key"),
                         mean("sectionF3"), mean("pairwiseF"), mean("majmin"), mean("root"),
                         fmt(wall / minutes if minutes else None, 2), fmt(cpu / minutes if minutes else None, 2)])
    texts.append(table("Analysis: the whole job per file beside the peers (one file at a time; seconds per minute of "
                       "audio, whole process; goals for ours: CPU <= 1, wall <= 0.3, beat F >= the better peer)",
                       ["set", "tool", "files", "failed", "beat F (70 ms)", "downbeat F", "key (MIREX)", "section F at 3 s",
                        "pairwise F", "chords majmin", "chords root", "wall s per min", "CPU s per min"], rows))
    # What the job stores beside the tracker alone, per set and, for the generated tracks, per metre.
    groups = {}
    for entry, truth in results:
        if "beats" not in truth or not isinstance(entry.get("ours"), dict):
            continue
        metre = "/".join(map(str, truth["beats"]["metres"][0])) if entry["set"] == "generated" else None
        group = f"{entry['set']} {metre}" if metre else entry["set"]
        try:
            s = score(entry, truth, "ours")
        except ValueError:
            continue
        if "trackerBeatF" in s:
            groups.setdefault(group, []).append({"set": group, "file": entry["file"], "trackerF": s["trackerBeatF"],
                                                 "storedF": s["beatF"], "trackerDownF": s["trackerDownF"],
                                                 "storedDownF": s.get("downF")})
    if groups:
        rows = []
        for group, files in groups.items():
            def mean(k):
                values = [float(f[k]) for f in files if f.get(k) is not None]
                return fmt(statistics.mean(values)) if values else "-"
            rows.append([group, len(files), mean("trackerF"), mean("storedF"), mean("trackerDownF"), mean("storedDownF"),
                         sum(1 for f in files if f["storedF"] < f["trackerF"]),
                         sum(1 for f in files if f["storedF"] < 0.5 and f["trackerF"] > 0.9)])
        texts.append(table("Analysis: the beats and downbeats the job stores beside the tracker alone (lirado_beats_eval)",
                           ["set", "files", "beat F tracker", "beat F stored", "downbeat F tracker", "downbeat F stored",
                            "files stored < tracker", "off-beat files"], rows))
        texts.append(stored_below_tracker("Analysis", [f for files in groups.values() for f in files]))
        ctx.write("analysis-stored-vs-tracker.json", groups)
    ctx.write("analysis-per-file.json", per_file)
    return texts


# --- main -----------------------------------------------------------------------------------------------

PARTS = {"beats": part_beats, "key": part_key, "sections": part_sections, "chords": part_chords, "analysis": part_analysis}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--parts", default="beats,key,sections,chords")
    parser.add_argument("--build", required=True, help="CMake build folder holding bench/eval/lirado_*_eval")
    parser.add_argument("--work", default=os.path.join(HERE, "work"), help="data, audio, caches and results")
    parser.add_argument("--jobs", type=int, default=4, help="parallel files for rendering and the outside analysers")
    parser.add_argument("--our-jobs", type=int, default=1,
                        help="parallel files for our programs (1: their compute times without contention)")
    parser.add_argument("--seed", type=int, default=31)
    parser.add_argument("--freedoom-files", type=int, default=12, help="seeded subsample of freedoom tracks (0: all)")
    parser.add_argument("--no-peers", action="store_true", help="skip aubio and essentia.js")
    parser.add_argument("--rescore", action="store_true",
                        help="analysis part: score the answers kept in results/analysis-raw.jsonl again instead of running")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    ctx = Context(args)
    started = time.monotonic()
    texts = []
    for part in args.parts.split(","):
        if part not in PARTS:
            raise SystemExit(f"unknown part {part}")
        part_started = time.monotonic()
        texts += PARTS[part](ctx)
        print(f"[{part}: {time.monotonic() - part_started:.0f} s]\n")
    with open(os.path.join(ctx.results, "tables.md"), "w") as f:
        f.write("\n".join(texts))
    print(f"total {time.monotonic() - started:.0f} s; tables in {os.path.join(ctx.results, 'tables.md')}")


if __name__ == "__main__":
    main()
