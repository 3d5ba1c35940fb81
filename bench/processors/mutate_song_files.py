#!/usr/bin/env python3
"""Runs the song file services over damaged copies of small song files.

From a fixed seed it damages copies of a WAV, FLAC, Ogg Vorbis and MP3 file (truncations at random
lengths, random bytes flipped in the first 4 KB, or both) and runs `song_file_tool metadata`, `decode`
and `levels` on every copy, each with a time limit. Every run must end with exit code 0, or with exit
code 1 and a message; a crash, a sanitizer report or a run past the time limit is a finding, and its
input is kept in the findings folder. Meant for the sanitizer build (-DLIRADO_SANITIZE=ON).

usage: mutate_song_files.py TOOL FIXTURE_FOLDER WORK_FOLDER [SECONDS] [SEED]
"""

import collections
import os
import random
import shutil
import subprocess
import sys
import time

TIME_LIMIT_SECONDS = 60


def mutate(data, rng):
    kind = rng.choice(("truncate", "flip", "both"))
    result = bytearray(data)
    if kind in ("flip", "both"):
        region = min(4096, len(result))
        for _ in range(rng.randint(1, 8)):
            position = rng.randrange(region)
            result[position] ^= rng.randint(1, 255)
    if kind in ("truncate", "both"):
        result = result[: rng.randrange(len(result) + 1)]
    return kind, bytes(result)


def run_one(tool, command, arguments, environment):
    started = time.monotonic()
    try:
        completed = subprocess.run([tool, command] + arguments, capture_output=True, text=True,
                                   errors="replace", timeout=TIME_LIMIT_SECONDS, env=environment)
    except subprocess.TimeoutExpired:
        return "hang", "no end within %d s" % TIME_LIMIT_SECONDS, time.monotonic() - started
    elapsed = time.monotonic() - started
    output = completed.stdout.strip()
    if completed.returncode == 0:
        if command == "decode" and output != "ok":
            return "finding", "exit 0 without ok: " + output, elapsed
        return "ok", output, elapsed
    if completed.returncode == 1 and output and "Sanitizer" not in completed.stderr and "runtime error" not in completed.stderr:
        return "failed", output.splitlines()[-1], elapsed
    return "finding", "exit %d: %s" % (completed.returncode, completed.stderr[-2000:]), elapsed


def main():
    tool, fixtures, work = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 240.0
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 47
    rng = random.Random(seed)
    os.makedirs(work, exist_ok=True)
    findings_folder = os.path.join(work, "findings")
    os.makedirs(findings_folder, exist_ok=True)

    # The WAV seed is our own decoding of the FLAC fixture.
    wav_seed = os.path.join(work, "tone.wav")
    subprocess.run([tool, "decode", os.path.join(fixtures, "tone.flac"), wav_seed], check=True, capture_output=True)
    seeds = {"wav": open(wav_seed, "rb").read()}
    for extension in ("flac", "ogg", "mp3"):
        seeds[extension] = open(os.path.join(fixtures, "tone." + extension), "rb").read()

    environment = dict(os.environ)
    environment.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
    environment.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")

    counts = collections.Counter()
    messages = collections.Counter()
    slowest = (0.0, "")
    findings = []
    started = time.monotonic()
    iteration = 0
    while time.monotonic() - started < seconds:
        extension = rng.choice(sorted(seeds))
        kind, data = mutate(seeds[extension], rng)
        name = "input-%05d.%s" % (iteration, extension)
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        for command, arguments in (("metadata", [path]), ("decode", [path, os.path.join(work, "out.wav")]), ("levels", [path])):
            outcome, detail, elapsed = run_one(tool, command, arguments, environment)
            counts[(extension, command, outcome)] += 1
            if outcome == "failed":
                messages[detail.split(":")[0]] += 1
            if elapsed > slowest[0]:
                slowest = (elapsed, "%s %s (%s, %d bytes)" % (command, name, kind, len(data)))
            if outcome in ("hang", "finding"):
                kept = os.path.join(findings_folder, name)
                shutil.copyfile(path, kept)
                findings.append((command, kept, kind, outcome, detail))
                print("FINDING %s %s %s: %s" % (command, kept, outcome, detail[:400]), flush=True)
        os.remove(path)
        iteration += 1

    print("seed %d, %d damaged files in %.0f s" % (seed, iteration, time.monotonic() - started))
    for extension in sorted(seeds):
        for command in ("metadata", "decode", "levels"):
            line = ", ".join("%s %d" % (outcome, counts[(extension, command, outcome)])
                             for outcome in ("ok", "failed", "hang", "finding") if counts[(extension, command, outcome)])
            print("  %-4s %-8s %s" % (extension, command, line))
    print("failure messages: " + ", ".join("%s %d" % item for item in messages.most_common()))
    print("slowest run: %.1f s, %s" % slowest)
    print("findings: %d" % len(findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
